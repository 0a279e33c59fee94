/*
 * Tests tvx::membuf and the streams over it in two forms: a growable buffer that owns its storage,
 * and a read-only buffer over a caller's block. The growable form allocates on its first write,
 * grows by fixed steps and then by half, and keeps a high-water mark that ends the contents and
 * its view. The block form reads in place and refuses writes and changed put-backs. Seeks are
 * checked against the contents, the open mode is normalised per form, and moved streams keep their
 * buffer and positions.
 */
#include "base/streams.h"

#include <gtest/gtest.h>

#include <ios>
#include <string>
#include <string_view>
#include <vector>

namespace {

using std::ios_base;

// Exposes the capacity, which the growth rule decides.
struct probe_buf : tvx::membuf {
    using tvx::membuf::membuf;
    // The size of the put area; zero before the first write, since both pointers are then null.
    std::size_t capacity() const { return static_cast<std::size_t>(epptr() - pbase()); }
};

std::string contents(tvx::membuf& buf) { return std::string(buf.view()); }

// One write allocates 256; capacity then goes to 512 at write 257 and 768 at write 513, and 600
// writes end at 768.
TEST(MemBuf, FirstWriteAllocates256AndSixHundredWritesLeaveViewOf600) {
    probe_buf buf(ios_base::in | ios_base::out);
    EXPECT_EQ(buf.sputc('a'), 'a');
    EXPECT_EQ(buf.capacity(), 256u);
    for (int i = 1; i < 600; ++i)
        buf.sputc(static_cast<char>('a' + i % 26));
    EXPECT_EQ(buf.capacity(), 768u);
    const auto view = buf.view();
    ASSERT_EQ(view.size(), 600u);
    for (std::size_t i = 0; i < view.size(); ++i)
        ASSERT_EQ(view[i], static_cast<char>('a' + i % 26)) << i;
}

// Up to 768 capacity grows by 256; beyond that by half: 768+384=1152, 1152+576=1728,
// 1728+864=2592. Each count is the first write past the previous capacity.
TEST(MemBuf, CapacityGrowsBy256ThenByHalf) {
    // Element count written -> capacity afterwards.
    const std::vector<std::pair<std::size_t, std::size_t>> steps = {
        {256, 256}, {257, 512}, {512, 512}, {513, 768}, {769, 1152}, {1153, 1728}, {1729, 2592}};
    probe_buf buf(ios_base::out);
    std::size_t written = 0;
    for (const auto& [count, capacity] : steps) {
        for (; written < count; ++written)
            buf.sputc('x');
        EXPECT_EQ(buf.capacity(), capacity) << "after " << count << " writes";
    }
    EXPECT_EQ(buf.view().size(), 1729u);
}

// With no writes there is no storage, so the view's data pointer is null in every mode.
TEST(MemBuf, ViewOfNeverWrittenBufferIsNullAndEmpty) {
    for (auto mode : {ios_base::in | ios_base::out, ios_base::out, ios_base::in,
                      ios_base::out | ios_base::app}) {
        tvx::membuf buf(mode);
        EXPECT_EQ(buf.view().data(), nullptr);
        EXPECT_EQ(buf.view().size(), 0u);
    }
}

// A growable buffer keeps app only with out; a block buffer keeps only in, binary and ate, adding
// nothing when in is absent.
TEST(MemBuf, ModeIsNormalised) {
    struct row {
        ios_base::openmode given;
        ios_base::openmode growable;
        ios_base::openmode block;
    };
    const row rows[] = {
        {ios_base::in | ios_base::app, ios_base::in, ios_base::in},
        {ios_base::app, ios_base::openmode{}, ios_base::openmode{}},
        {ios_base::out | ios_base::app, ios_base::out | ios_base::app, ios_base::openmode{}},
        {ios_base::in | ios_base::out | ios_base::binary, ios_base::in | ios_base::out | ios_base::binary,
         ios_base::in | ios_base::binary},
        {ios_base::in | ios_base::ate, ios_base::in | ios_base::ate, ios_base::in | ios_base::ate},
    };
    const char block[] = "abc";
    for (const auto& r : rows) {
        EXPECT_EQ(tvx::membuf(r.given).mode(), r.growable) << r.given;
        // The size 3 leaves out the terminating null.
        EXPECT_EQ(tvx::membuf(block, 3, r.given).mode(), r.block) << r.given;
    }
}

TEST(MemStream, ReadsBackWhatWasWrittenAcrossGrowth) {
    tvx::memstream stream(ios_base::in | ios_base::out);
    std::string written;
    for (int i = 0; i < 1000; ++i)
        written += static_cast<char>(i * 7);
    stream.write(written.data(), 300);
    char first[100];
    ASSERT_TRUE(stream.read(first, 100));
    EXPECT_EQ(std::string_view(first, 100), std::string_view(written).substr(0, 100));
    // Grows twice while the read position stays where it was.
    stream.write(written.data() + 300, 700);
    std::string rest(900, '\0');
    ASSERT_TRUE(stream.read(rest.data(), 900));
    EXPECT_EQ(rest, written.substr(100));
    // All 1000 bytes have been read, so get meets the end and sets eof.
    EXPECT_EQ(stream.get(), std::char_traits<char>::eof());
    EXPECT_TRUE(stream.eof());
    EXPECT_EQ(contents(*stream.rdbuf()), written);
}

// Writing back at position 2 does not shorten the contents: the write position is 4 but the mark
// stays at 10.
TEST(MemStream, HighWaterMarkKeepsContentsAfterWritingBack) {
    tvx::memstream stream(ios_base::out);
    stream << "0123456789";
    ASSERT_TRUE(stream.seekp(2));
    stream << "AB";
    EXPECT_EQ(stream.tellp(), 4);
    EXPECT_EQ(contents(*stream.rdbuf()), "01AB456789");
    // The end is the mark, not the write position.
    ASSERT_TRUE(stream.seekp(0, ios_base::end));
    EXPECT_EQ(stream.tellp(), 10);
    stream << 'Z';
    EXPECT_EQ(contents(*stream.rdbuf()), "01AB456789Z");
}

// From write position 4 with mark 5, targets from 0 to 5 succeed and others return -1: cur -3
// gives 1, cur +1 gives 5, and the largest offset must fail rather than overflow.
TEST(MemStream, WritePositionSeeksStayWithinContents) {
    struct row {
        long long off;
        ios_base::seekdir way;
        long long result;
    };
    const row rows[] = {
        {0, ios_base::beg, 0},    {5, ios_base::beg, 5},   {6, ios_base::beg, -1},
        {-1, ios_base::beg, -1},  {0, ios_base::end, 5},   {-5, ios_base::end, 0},
        {1, ios_base::end, -1},   {-3, ios_base::cur, 1},  {1, ios_base::cur, 5},
        {2, ios_base::cur, -1},
        {0x7fffffffffffffffLL, ios_base::cur, -1},
    };
    for (const auto& r : rows) {
        tvx::membuf buf(ios_base::out);
        buf.sputn("abcde", 5);
        buf.pubseekoff(-1, ios_base::cur, ios_base::out);  // write position 4, mark 5
        EXPECT_EQ(buf.pubseekoff(r.off, r.way, ios_base::out), r.result) << r.off << " " << r.way;
    }
}

// A cur-relative seek naming both areas is refused in every form, and the read position stays at
// the start.
TEST(MemStream, SeekFromCurrentForBothAreasFails) {
    const char block[] = "abcdef";
    tvx::membuf growable(ios_base::in | ios_base::out);
    growable.sputn("abcdef", 6);
    tvx::membuf reader(block, 6);
    tvx::membuf writer(ios_base::out);
    writer.sputn("abcdef", 6);
    for (tvx::membuf* buf : {&growable, &reader, &writer})
        EXPECT_EQ(buf->pubseekoff(0, ios_base::cur, ios_base::in | ios_base::out), -1);
    EXPECT_EQ(growable.sgetc(), 'a');
    EXPECT_EQ(reader.sgetc(), 'a');
}

// Seeking both areas to 3 moves the write position there too, so X overwrites d and the next read
// returns it; a negative position fails.
TEST(MemStream, SeekOfBothAreasMovesWritePositionToReadPosition) {
    tvx::memstream stream(ios_base::in | ios_base::out);
    stream << "abcdef";
    ASSERT_TRUE(stream.seekg(2));  // basic_istream::seekg seeks the read area only
    EXPECT_EQ(stream.rdbuf()->pubseekpos(3, ios_base::in | ios_base::out), 3);
    stream << 'X';
    EXPECT_EQ(contents(*stream.rdbuf()), "abcXef");
    EXPECT_EQ(stream.get(), 'X');
    EXPECT_EQ(stream.rdbuf()->pubseekpos(-1, ios_base::in | ios_base::out), -1);
}

// In append mode write seeks succeed only to the end, here 3, and every write lands at the end
// whatever the read position: a, then XY appended, then b.
TEST(MemStream, AppendModeWritesAtEndAndOnlySeeksToEnd) {
    tvx::memstream stream(ios_base::in | ios_base::out | ios_base::app);
    stream << "abc";
    EXPECT_FALSE(stream.seekp(1));
    // The failed seekp left the stream in fail state; clear it before going on.
    stream.clear();
    EXPECT_EQ(stream.rdbuf()->pubseekoff(0, ios_base::end, ios_base::out), 3);
    EXPECT_EQ(stream.rdbuf()->pubseekpos(1, ios_base::in | ios_base::out), -1);
    EXPECT_EQ(stream.rdbuf()->pubseekpos(3, ios_base::in | ios_base::out), 3);
    // Moving the read position alone is allowed; the next write still lands at the end.
    ASSERT_TRUE(stream.seekg(0));
    EXPECT_EQ(stream.get(), 'a');
    stream << "XY";
    EXPECT_EQ(contents(*stream.rdbuf()), "abcXY");
    EXPECT_EQ(stream.get(), 'b');
}

// The buffer is writable, so putting back Q after reading b replaces b in the contents.
TEST(MemStream, PutBackOfDifferentElementOverwritesWhenWritable) {
    tvx::memstream stream;
    stream << "abc";
    EXPECT_EQ(stream.get(), 'a');
    EXPECT_EQ(stream.get(), 'b');
    ASSERT_TRUE(stream.putback('Q'));
    EXPECT_EQ(contents(*stream.rdbuf()), "aQc");
    EXPECT_EQ(stream.get(), 'Q');
}

// The moved-from stream is left with an empty view.
TEST(MemStream, MovedStreamKeepsContents) {
    tvx::memstream first;
    first << "moved";
    tvx::memstream second(std::move(first));
    second << '!';
    EXPECT_EQ(contents(*second.rdbuf()), "moved!");
    EXPECT_EQ(first.rdbuf()->view().size(), 0u);
}

// The view points into the caller's block, not a copy; 13 leaves out the terminating null.
TEST(ImemStream, ReadsBlockInPlace) {
    const char block[] = "package bytes";
    tvx::imemstream stream(block, 13);
    EXPECT_EQ(stream.rdbuf()->view().data(), block);
    EXPECT_EQ(stream.rdbuf()->view().size(), 13u);
    std::string word;
    stream >> word;
    EXPECT_EQ(word, "package");
    ASSERT_TRUE(stream.seekg(0));
    std::string all(13, '\0');
    ASSERT_TRUE(stream.read(all.data(), 13));
    EXPECT_EQ(all, "package bytes");
}

// From read position 1, targets from 0 to 4 succeed; a failure returns -1 and leaves the position
// at 1, which the second check reads back.
TEST(ImemStream, SeeksWithinBlockOnly) {
    const char block[] = "abcd";
    struct row {
        long long off;
        ios_base::seekdir way;
        long long result;
    };
    const row rows[] = {
        {4, ios_base::beg, 4},  {5, ios_base::beg, -1}, {-1, ios_base::beg, -1},
        {0, ios_base::end, 4},  {-4, ios_base::end, 0}, {-5, ios_base::end, -1},
        {2, ios_base::cur, 3},  {-2, ios_base::cur, -1},
    };
    for (const auto& r : rows) {
        tvx::membuf buf(block, 4);
        buf.sbumpc();  // read position 1
        EXPECT_EQ(buf.pubseekoff(r.off, r.way, ios_base::in), r.result) << r.off << " " << r.way;
        EXPECT_EQ(buf.pubseekoff(0, ios_base::cur, ios_base::in), r.result < 0 ? 1 : r.result);
    }
    tvx::membuf buf(block, 4);
    EXPECT_EQ(buf.pubseekpos(-1, ios_base::in), -1);
    // A block buffer has no write area, so write seeks fail.
    EXPECT_EQ(buf.pubseekoff(0, ios_base::beg, ios_base::out), -1);
}

TEST(ImemStream, SeekToEndThenReadMeetsEnd) {
    const char block[] = "abcd";
    tvx::imemstream stream(block, 4);
    // Seeking to the end, 4, is allowed; one past it fails.
    ASSERT_TRUE(stream.seekg(4));
    EXPECT_EQ(stream.get(), std::char_traits<char>::eof());
    EXPECT_TRUE(stream.eof());
    stream.clear();
    EXPECT_FALSE(stream.seekg(5));
}

// Even given in, out and app, the block buffer is read-only: its mode reduces to in, sputc fails,
// putting back z fails, putting back a moves to 0, and a further unget at 0 fails.
TEST(ImemStream, NeitherWritesNorPutsBackDifferentElement) {
    char block[] = "abcd";
    tvx::imemstream stream(block, 4, ios_base::in | ios_base::out | ios_base::app);
    EXPECT_EQ(stream.rdbuf()->mode(), ios_base::in);
    EXPECT_EQ(stream.rdbuf()->sputc('x'), std::char_traits<char>::eof());
    EXPECT_EQ(stream.get(), 'a');
    EXPECT_EQ(stream.rdbuf()->sputbackc('z'), std::char_traits<char>::eof());
    EXPECT_EQ(stream.rdbuf()->sputbackc('a'), 'a');
    EXPECT_EQ(stream.rdbuf()->sungetc(), std::char_traits<char>::eof());
    EXPECT_EQ(std::string(block), "abcd");
    EXPECT_EQ(stream.get(), 'a');
}

// The write fails in the buffer, which marks the stream bad; the block is untouched.
TEST(ImemStream, WriteThroughStreamSetsBadState) {
    const char block[] = "abcd";
    tvx::imemstream in(block, 4);
    std::ostream out(in.rdbuf());
    out << "xy";
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(std::string(block), "abcd");
}

// ate starts reading at the end but keeps all 4 bytes in the view; trunc gives an empty read area
// and view.
TEST(ImemStream, AteAndTruncSetUpReadArea) {
    const char block[] = "abcd";
    tvx::imemstream at_end(block, 4, ios_base::ate);
    EXPECT_EQ(at_end.tellg(), 4);
    EXPECT_EQ(at_end.get(), std::char_traits<char>::eof());
    EXPECT_EQ(at_end.rdbuf()->view().size(), 4u);
    tvx::imemstream truncated(block, 4, ios_base::trunc);
    EXPECT_EQ(truncated.get(), std::char_traits<char>::eof());
    EXPECT_EQ(truncated.rdbuf()->view().size(), 0u);
}

// With no block there are no contents, so every seek fails, whatever the direction and area.
TEST(ImemStream, DefaultConstructedMeetsEndAndEverySeekFails) {
    tvx::imemstream stream;
    EXPECT_EQ(stream.get(), std::char_traits<char>::eof());
    EXPECT_TRUE(stream.eof());
    for (auto way : {ios_base::beg, ios_base::cur, ios_base::end})
        for (auto which : {ios_base::in, ios_base::out, ios_base::in | ios_base::out})
            EXPECT_EQ(stream.rdbuf()->pubseekoff(0, way, which), -1);
    EXPECT_EQ(stream.rdbuf()->pubseekpos(0), -1);
    EXPECT_EQ(stream.rdbuf()->view().data(), nullptr);
}

// A null block with a nonzero size holds nothing.
TEST(ImemStream, NullBlockHoldsNothing) {
    tvx::imemstream stream(nullptr, 100);
    EXPECT_EQ(stream.get(), std::char_traits<char>::eof());
    EXPECT_EQ(stream.rdbuf()->view().size(), 0u);
}

tvx::imemstream open_block(const char* block, std::size_t size) {
    tvx::imemstream stream(block, size);
    stream.get();
    return stream;  // moved: the caller's stream must read on from the same place
}

// Reading y proves the read position survived the move; the block is static so it outlives
// open_block, and the view still points into it.
TEST(ImemStream, ReturnedStreamReadsOn) {
    static const char block[] = "xyz";
    tvx::imemstream stream = open_block(block, 3);
    EXPECT_EQ(stream.get(), 'y');
    EXPECT_EQ(stream.rdbuf()->view().data(), block);
}

}  // namespace
