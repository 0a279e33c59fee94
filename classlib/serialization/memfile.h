#pragma once
// Files that archives read and write. CFile is the interface an archive needs; CMemFile
// keeps its bytes in memory, grows them in steps of its grow size while it is written and
// can hand the block over (Detach) or read a block it is given (Attach).
#include <cstddef>
#include <vector>

#include <windows.h>

#include "classlib/object.h"

class CFile : public CObject {
public:
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    // Reads up to COUNT bytes; answers how many were read (0 at the end).
    virtual UINT Read(void* buffer, UINT count) = 0;
    // Writes all COUNT bytes or throws.
    virtual void Write(const void* buffer, UINT count) = 0;
    virtual ULONGLONG GetPosition() const = 0;
    virtual ULONGLONG GetLength() const = 0;
    virtual ULONGLONG Seek(LONGLONG offset, UINT from) = 0;
    void SeekToBegin() { Seek(0, begin); }
    virtual void Flush() {}
};

class CMemFile : public CFile {
public:
    // An empty file that grows by GROW_BYTES (at least 1).
    explicit CMemFile(UINT growBytes = 1024);
    // A file over a copy of SIZE bytes at DATA, to be read (GROW_BYTES 0: it cannot grow).
    CMemFile(const BYTE* data, UINT size, UINT growBytes = 0);

    UINT Read(void* buffer, UINT count) override;
    // Throws CMemoryException when the file cannot grow (a file attached without a grow size).
    void Write(const void* buffer, UINT count) override;
    ULONGLONG GetPosition() const override { return position_; }
    ULONGLONG GetLength() const override { return length_; }
    ULONGLONG Seek(LONGLONG offset, UINT from) override;

    // Replaces the contents by a copy of SIZE bytes at DATA, position 0.
    void Attach(const BYTE* data, UINT size, UINT growBytes = 0);
    // The written bytes; the file is empty afterwards.
    std::vector<BYTE> Detach();
    // The bytes written so far, without giving them up.
    const BYTE* GetData() const noexcept { return data_.data(); }
    // How much memory the file holds: always a whole number of grow steps once it grew.
    size_t GetBufferSize() const noexcept { return data_.size(); }

private:
    void grow_to(size_t size);

    std::vector<BYTE> data_;
    size_t length_ = 0;
    size_t position_ = 0;
    UINT grow_;
};
