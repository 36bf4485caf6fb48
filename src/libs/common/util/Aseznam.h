#pragma once

#include "libs/common/util/Aindex.h"

#include <cstdint>
#include <memory>

namespace common::util::legacy
{

// An element of an Aseznam: derive from it. Its links are null while it is in no list.
class Aprvek
{
public:
    Aprvek() = default;
    virtual ~Aprvek();

    Aprvek(const Aprvek&) = delete;
    Aprvek& operator=(const Aprvek&) = delete;

    Aprvek* m_prev = nullptr;
    Aprvek* m_next = nullptr;
};

// A doubly linked list that owns its elements: Clear, DeleteAll and the destructor delete them through
// their virtual destructors. An element belongs to at most one list. Inserting an element that is
// linked already, removing an unlinked one, or inserting before one, is refused (false) and changes
// nothing; membership is judged by the links alone, so elements of other lists must not be passed.
// A list may own a sorted index that follows every insertion and removal; an insertion the index
// refuses (see Aindex::Add) is refused by the list too. One thread uses a list at a time.
class Aseznam
{
public:
    Aseznam() = default;
    virtual ~Aseznam();

    Aseznam(const Aseznam&) = delete;
    Aseznam& operator=(const Aseznam&) = delete;

    // Links the element at the tail / at the head.
    bool Append(Aprvek* element);
    bool Prepend(Aprvek* element);

    // Links the element before `before`, which must be in this list; null means at the head.
    bool InsertBefore(Aprvek* element, Aprvek* before);

    // Unlinks the element and clears its links; deletes it when asked.
    bool Remove(Aprvek* element, bool deleteElement);

    // Deletes every element from the head on and empties the list.
    void DeleteAll();

    // Frees the index, then empties the list, deleting its elements.
    void Clear();

    // Gives the list an index (replacing and freeing any earlier one) and enters every element in it;
    // false, with no index kept, when an element cannot be entered.
    bool SetIndex(std::unique_ptr<Aindex> index);
    Aindex* GetIndex() const { return m_index.get(); }

    bool IsEmpty() const { return m_head == nullptr; }

    Aprvek* m_head = nullptr;
    Aprvek* m_tail = nullptr;
    std::int32_t m_count = 0;

private:
    bool _IsFree(const Aprvek* element) const;
    bool _IsMember(const Aprvek* element) const;

    std::unique_ptr<Aindex> m_index;
};

} // namespace common::util::legacy
