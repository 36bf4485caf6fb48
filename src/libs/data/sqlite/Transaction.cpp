#include "libs/data/sqlite/Transaction.h"

#include "libs/data/sqlite/Connection.h"

namespace data::sqlite
{

Transaction::Transaction(Connection& connection, Mode mode) : m_connection(connection)
{
    // The connection's state decides, not the error hook's answer, which a derived connection may bend.
    m_connection.ExecuteNonQuery(mode == Mode::Immediate ? "begin immediate transaction" : "begin transaction");
    m_active = m_connection.InTransaction();
}

Transaction::~Transaction()
{
    Rollback();
}

bool Transaction::Commit()
{
    if (!m_active)
        return false;
    m_connection.Commit();
    if (m_connection.InTransaction())
        return false;
    m_active = false;
    return true;
}

bool Transaction::Rollback()
{
    if (!m_active)
        return false;
    m_active = false;
    return m_connection.Rollback();
}

} // namespace data::sqlite
