#pragma once
// Journal entries as the journal's tests see and make them: rows of kind, text, success and
// file type, read from a list or linked into one.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "installer/install_log.h"

namespace tvx_test {

struct Row {
    InstallLogKind kind;
    std::wstring text;
    bool success = true;
    int fileType = -1;
    bool operator==(const Row&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << "{" << static_cast<int>(row.kind) << ", " << testing::PrintToString(row.text) << ", "
               << row.success << ", " << row.fileType << "}";
}

// The rows of a list, checking that its backward links mirror the forward ones.
inline std::vector<Row> Rows(const InstallLogEntry* first, const InstallLogEntry* last) {
    std::vector<Row> rows;
    const InstallLogEntry* prev = nullptr;
    for (const InstallLogEntry* e = first; e; prev = e, e = e->next) {
        EXPECT_EQ(e->prev, prev);
        rows.push_back({e->kind, e->text, e->success, e->fileType});
    }
    EXPECT_EQ(prev, last);
    return rows;
}

inline std::vector<Row> Rows(const std::vector<InstallLogEntry>& entries) {
    std::vector<Row> rows;
    for (const InstallLogEntry& e : entries) rows.push_back({e.kind, e.text, e.success, e.fileType});
    return rows;
}

// Appends ROW to the list FIRST..LAST, which owns it from then on.
inline void Link(InstallLogEntry*& first, InstallLogEntry*& last, const Row& row) {
    auto* entry = new InstallLogEntry;
    entry->kind = row.kind;
    entry->text = row.text;
    entry->success = row.success;
    entry->fileType = row.fileType;
    entry->prev = last;
    (last ? last->next : first) = entry;
    last = entry;
}

}  // namespace tvx_test
