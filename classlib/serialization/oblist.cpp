/*
 * CObList is a doubly linked list of nodes that hold CObject pointers; a POSITION is a node's
 * address, turned back into a node by at(). Every insertion and removal keeps head_, tail_ and
 * count_ in step. Only nodes are deleted, never the objects they point to. Serialize writes a
 * count and then each object, and on loading appends to whatever the list already holds.
 */
#include "classlib/serialization/oblist.h"

#include <utility>

#include "classlib/serialization/archive.h"

IMPLEMENT_SERIAL(CObList, CObject, 0)

CObList::~CObList() { RemoveAll(); }

// Only null is rejected; any other POSITION is taken as a node of this list.
CObList::node* CObList::at(POSITION p) {
    if (p == nullptr) AfxThrowInvalidArgException();
    return reinterpret_cast<node*>(p);
}

CObject*& CObList::GetNext(POSITION& position) {
    node* n = at(position);
    // After the tail the position becomes null, which ends a walk over the list.
    position = pos(n->next);
    return n->data;
}

CObject* CObList::GetNext(POSITION& position) const {
    node* n = at(position);
    position = pos(n->next);
    return n->data;
}

CObject*& CObList::GetPrev(POSITION& position) {
    node* n = at(position);
    position = pos(n->prev);
    return n->data;
}

CObject*& CObList::GetAt(POSITION position) { return at(position)->data; }
CObject* CObList::GetAt(POSITION position) const { return at(position)->data; }
CObject*& CObList::GetHead() { return at(pos(head_))->data; }
CObject*& CObList::GetTail() { return at(pos(tail_))->data; }

POSITION CObList::AddHead(CObject* object) {
    // An empty list has no node to insert before, so AddTail builds the first node.
    return head_ ? InsertBefore(pos(head_), object) : AddTail(object);
}

POSITION CObList::AddTail(CObject* object) {
    node* n = new node{tail_, nullptr, object};
    if (tail_) tail_->next = n;
    else head_ = n;
    tail_ = n;
    ++count_;
    return pos(n);
}

void CObList::AddTail(const CObList& other) {
    for (node* n = other.head_; n; n = n->next) AddTail(n->data);
}

POSITION CObList::InsertBefore(POSITION position, CObject* object) {
    // Null means the head here, just as InsertAfter takes null to mean the tail.
    if (position == nullptr) return AddHead(object);
    node* next = at(position);
    node* n = new node{next->prev, next, object};
    if (next->prev) next->prev->next = n;
    else head_ = n;
    next->prev = n;
    ++count_;
    return pos(n);
}

POSITION CObList::InsertAfter(POSITION position, CObject* object) {
    if (position == nullptr) return AddTail(object);
    node* prev = at(position);
    node* n = new node{prev, prev->next, object};
    if (prev->next) prev->next->prev = n;
    else tail_ = n;
    prev->next = n;
    ++count_;
    return pos(n);
}

CObject* CObList::RemoveHead() {
    // On an empty list head_ is null, so at() throws before anything changes.
    CObject* data = at(pos(head_))->data;
    RemoveAt(pos(head_));
    return data;
}

CObject* CObList::RemoveTail() {
    CObject* data = at(pos(tail_))->data;
    RemoveAt(pos(tail_));
    return data;
}

void CObList::RemoveAt(POSITION position) {
    node* n = at(position);
    if (n->prev) n->prev->next = n->next;
    else head_ = n->next;
    if (n->next) n->next->prev = n->prev;
    else tail_ = n->prev;
    delete n;
    --count_;
}

void CObList::RemoveAll() noexcept {
    // exchange moves n to the next node before the old one is deleted, so next is read while its
    // node still exists.
    for (node* n = head_; n;) delete std::exchange(n, n->next);
    head_ = tail_ = nullptr;
    count_ = 0;
}

POSITION CObList::Find(const CObject* object, POSITION after) const noexcept {
    // The search starts after AFTER, not at it, so passing the last hit finds the next one.
    for (node* n = after ? reinterpret_cast<node*>(after)->next : head_; n; n = n->next)
        if (n->data == object) return pos(n);
    return nullptr;
}

POSITION CObList::FindIndex(INT_PTR index) const noexcept {
    if (index < 0 || index >= count_) return nullptr;
    // Walks from the head, so the cost grows with the index.
    node* n = head_;
    while (index--) n = n->next;
    return pos(n);
}

void CObList::Swap(CObList& other) noexcept {
    std::swap(head_, other.head_);
    std::swap(tail_, other.tail_);
    std::swap(count_, other.count_);
}

void CObList::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<ULONGLONG>(count_));
        for (node* n = head_; n; n = n->next) ar.WriteObject(n->data);
        return;
    }
    // Every entry takes at least its two-byte tag.
    ULONGLONG count = ar.ReadCount();
    // A count of 10 with only 15 bytes left throws endOfFile here, before any object is read or
    // allocated.
    ar.EnsureLeft(count * 2);
    // An entry may be null, an object of any serialisable class, or a back reference to an object
    // read earlier.
    for (ULONGLONG i = 0; i < count; ++i) AddTail(ar.ReadObject(nullptr));
}
