#pragma once
// CObList: a list of object pointers, walked by POSITION. It does not own what it holds;
// its owner deletes the objects. Serialize writes the count and each object (a null entry
// as the null tag) and reads them back as CObject-derived objects.
#include <cstddef>

#include <windows.h>

#include "classlib/object.h"

struct __POSITION {};
using POSITION = __POSITION*;

class CObList : public CObject {
    DECLARE_SERIAL(CObList)
public:
    CObList() = default;
    ~CObList() override;

    INT_PTR GetCount() const noexcept { return count_; }
    INT_PTR GetSize() const noexcept { return count_; }
    BOOL IsEmpty() const noexcept { return count_ == 0; }

    POSITION GetHeadPosition() const noexcept { return pos(head_); }
    POSITION GetTailPosition() const noexcept { return pos(tail_); }
    // The entry at POSITION; POSITION moves to the next (or previous) one, null at the end.
    CObject*& GetNext(POSITION& position);
    CObject* GetNext(POSITION& position) const;
    CObject*& GetPrev(POSITION& position);
    CObject*& GetAt(POSITION position);
    CObject* GetAt(POSITION position) const;
    CObject*& GetHead();
    CObject*& GetTail();
    void SetAt(POSITION position, CObject* object) { GetAt(position) = object; }

    POSITION AddHead(CObject* object);
    POSITION AddTail(CObject* object);
    void AddTail(const CObList& other);
    POSITION InsertBefore(POSITION position, CObject* object);
    POSITION InsertAfter(POSITION position, CObject* object);
    CObject* RemoveHead();
    CObject* RemoveTail();
    void RemoveAt(POSITION position);
    void RemoveAll() noexcept;

    POSITION Find(const CObject* object, POSITION after = nullptr) const noexcept;
    // The position of the entry at INDEX (from 0), null outside the list.
    POSITION FindIndex(INT_PTR index) const noexcept;

    // The whole list swapped with OTHER's.
    void Swap(CObList& other) noexcept;

    void Serialize(CArchive& ar) override;

private:
    struct node {
        node* prev;
        node* next;
        CObject* data;
    };
    static POSITION pos(node* n) noexcept { return reinterpret_cast<POSITION>(n); }
    static node* at(POSITION p);
    node* head_ = nullptr;
    node* tail_ = nullptr;
    INT_PTR count_ = 0;
};
