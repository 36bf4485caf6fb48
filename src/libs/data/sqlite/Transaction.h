#pragma once

namespace data::sqlite
{

class Connection;

// An explicit transaction that rolls back unless it is committed: constructing it begins the
// transaction ("begin immediate transaction" or "begin transaction"), Commit ends it, and leaving the
// scope without a successful Commit rolls it back. Lives on the connection's thread, inside the
// connection's lifetime.
class Transaction
{
public:
    enum class Mode
    {
        Immediate, // takes the write lock at once: creation, upgrades and merges
        Deferred   // takes the locks on first use: the state changes
    };

    explicit Transaction(Connection& connection, Mode mode = Mode::Immediate);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // True while the transaction is begun and neither committed nor rolled back.
    bool IsActive() const noexcept { return m_active; }
    // Commits; false when the transaction is not active or the commit fails (the destructor then
    // rolls back).
    bool Commit();
    // Rolls back now; false when the transaction is not active.
    bool Rollback();

private:
    Connection& m_connection;
    bool m_active = false;
};

} // namespace data::sqlite
