/*
 * Keeps a doubly linked list through the links inside each element and, when an index is set,
 * mirrors every insertion and removal in it. Inserts ask the index first, so an element it refuses
 * is never linked. A removal unlinks first and then drops the index entry. Whether an element is
 * free or a member is read from its links together with the list's head and tail.
 */
#include "libs/common/util/Aseznam.h"

namespace common::util::legacy
{

Aprvek::~Aprvek() = default;

Aseznam::~Aseznam()
{
    Clear();
}

bool Aseznam::Append(Aprvek* element)
{
    if (!_IsFree(element) || (m_index && !m_index->Add(element)))
    {
        return false;
    }
    element->m_prev = m_tail;
    if (m_tail != nullptr)
    {
        m_tail->m_next = element;
    }
    else
    {
        m_head = element;
    }
    m_tail = element;
    ++m_count;
    return true;
}

bool Aseznam::Prepend(Aprvek* element)
{
    return InsertBefore(element, nullptr);
}

bool Aseznam::InsertBefore(Aprvek* element, Aprvek* before)
{
    if (!_IsFree(element) || (before != nullptr && !_IsMember(before)) || (m_index && !m_index->Add(element)))
    {
        return false;
    }
    Aprvek* next = before != nullptr ? before : m_head;
    Aprvek* prev = next != nullptr ? next->m_prev : nullptr;
    element->m_prev = prev;
    element->m_next = next;
    if (prev != nullptr)
    {
        prev->m_next = element;
    }
    else
    {
        m_head = element;
    }
    if (next != nullptr)
    {
        next->m_prev = element;
    }
    else
    {
        m_tail = element;
    }
    ++m_count;
    return true;
}

bool Aseznam::Remove(Aprvek* element, bool deleteElement)
{
    if (!_IsMember(element))
    {
        return false;
    }
    if (element->m_prev != nullptr)
    {
        element->m_prev->m_next = element->m_next;
    }
    else
    {
        m_head = element->m_next;
    }
    if (element->m_next != nullptr)
    {
        element->m_next->m_prev = element->m_prev;
    }
    else
    {
        m_tail = element->m_prev;
    }
    element->m_prev = nullptr;
    element->m_next = nullptr;
    if (m_index)
    {
        m_index->Remove(element);
    }
    if (m_count > 0)
    {
        --m_count;
    }
    if (deleteElement)
    {
        delete element;
    }
    return true;
}

void Aseznam::DeleteAll()
{
    Aprvek* element = m_head;
    // The list is emptied before any element is deleted, so element destructors see an empty list;
    // the index is reset but keeps its layout.
    m_head = nullptr;
    m_tail = nullptr;
    m_count = 0;
    if (m_index)
    {
        m_index->Reset();
    }
    while (element != nullptr)
    {
        Aprvek* next = element->m_next;
        delete element;
        element = next;
    }
}

void Aseznam::Clear()
{
    // The index goes first, so DeleteAll finds none to reset and the list ends up without one.
    m_index.reset();
    DeleteAll();
}

bool Aseznam::SetIndex(std::unique_ptr<Aindex> index)
{
    m_index.reset();
    // A null index leaves the list without one and returns true. On failure, the partly filled new
    // index is freed when `index` goes out of scope.
    for (Aprvek* element = m_head; index && element != nullptr; element = element->m_next)
    {
        if (!index->Add(element))
        {
            return false;
        }
    }
    m_index = std::move(index);
    return true;
}

bool Aseznam::_IsFree(const Aprvek* element) const
{
    // The head check catches a list of one element, whose links are both null although it is
    // linked.
    return element != nullptr && element->m_prev == nullptr && element->m_next == nullptr &&
           element != m_head;
}

// The links tell whether an element sits in this list: its neighbours point back at it, or it is the
// list's own head or tail.
bool Aseznam::_IsMember(const Aprvek* element) const
{
    if (element == nullptr)
    {
        return false;
    }
    const bool headSide = element->m_prev != nullptr ? element->m_prev->m_next == element : m_head == element;
    const bool tailSide = element->m_next != nullptr ? element->m_next->m_prev == element : m_tail == element;
    return headSide && tailSide;
}

} // namespace common::util::legacy
