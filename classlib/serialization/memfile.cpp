/*
 * CMemFile keeps its bytes in a vector whose size is the memory it holds. length_ marks how many
 * bytes were written, and position_ is where the next read or write starts. Writes grow the vector
 * in whole grow steps through grow_to, reads stop at length_, and failed allocations surface as
 * CMemoryException.
 */
#include "classlib/serialization/memfile.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "classlib/serialization/exceptions.h"

// A grow size of zero is raised to 1, so an empty file made this way can always be written.
CMemFile::CMemFile(UINT growBytes) : grow_(growBytes ? growBytes : 1) {}

CMemFile::CMemFile(const BYTE* data, UINT size, UINT growBytes) : grow_(growBytes) { Attach(data, size, growBytes); }

void CMemFile::Attach(const BYTE* data, UINT size, UINT growBytes) {
    try {
        data_.assign(data, data + size);
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    }
    length_ = size;
    position_ = 0;
    grow_ = growBytes;
}

std::vector<BYTE> CMemFile::Detach() {
    std::vector<BYTE> out = std::move(data_);
    // Drops the spare grow-step bytes past length_, so the caller gets exactly what was written.
    out.resize(length_);
    data_.clear();
    length_ = position_ = 0;
    return out;
}

UINT CMemFile::Read(void* buffer, UINT count) {
    // A position past length_, which Seek allows, reads nothing instead of underflowing the
    // subtraction.
    size_t n = position_ < length_ ? std::min<size_t>(count, length_ - position_) : 0;
    if (n) std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    return static_cast<UINT>(n);
}

void CMemFile::grow_to(size_t size) {
    if (size <= data_.size()) return;
    if (grow_ == 0) AfxThrowMemoryException();
    // Rounds up to whole steps: with a grow size of 1024, a size of 1500 gives 2 steps, or 2048
    // bytes.
    size_t steps = (size + grow_ - 1) / grow_;
    try {
        data_.resize(steps * grow_);
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    } catch (const std::length_error&) {
        AfxThrowMemoryException();
    }
}

void CMemFile::Write(const void* buffer, UINT count) {
    if (count == 0) return;
    grow_to(position_ + count);
    std::memcpy(data_.data() + position_, buffer, count);
    position_ += count;
    length_ = std::max(length_, position_);
}

ULONGLONG CMemFile::Seek(LONGLONG offset, UINT from) {
    LONGLONG base = from == begin ? 0 : from == current ? static_cast<LONGLONG>(position_) : static_cast<LONGLONG>(length_);
    LONGLONG target = base + offset;
    // Only negative targets are refused; a target past the end is kept, and reads there return 0.
    if (target < 0) AfxThrowInvalidArgException();
    position_ = static_cast<size_t>(target);
    return position_;
}
