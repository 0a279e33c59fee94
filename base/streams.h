#pragma once
// In-memory streams: a stream buffer that either grows storage of its own or reads a
// caller's block in place, a read-write stream over a growable buffer and a read-only stream
// over a block. They follow the standard string streams except where noted:
// - the open mode is normalised (a growable buffer drops app without out; a block buffer is
//   always read-only);
// - storage grows by 256 elements below a capacity of 512, then by half the capacity;
// - the contents end at a high-water mark, the furthest point ever written, so seeking the
//   write position back and writing again never shortens them;
// - view() hands out the contents without copying them.
#include <cstddef>
#include <ios>
#include <istream>
#include <limits>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>

namespace tvx {

template <class Elem, class Traits = std::char_traits<Elem>, class Alloc = std::allocator<Elem>>
class basic_membuf : public std::basic_streambuf<Elem, Traits> {
    using base_type = std::basic_streambuf<Elem, Traits>;
    using alloc_traits = std::allocator_traits<Alloc>;

public:
    using char_type = Elem;
    using traits_type = Traits;
    using int_type = typename Traits::int_type;
    using pos_type = typename Traits::pos_type;
    using off_type = typename Traits::off_type;
    using allocator_type = Alloc;
    using size_type = typename alloc_traits::size_type;
    using view_type = std::basic_string_view<Elem, Traits>;

    // A growable buffer: no storage until the first write.
    explicit basic_membuf(std::ios_base::openmode mode = std::ios_base::in | std::ios_base::out,
                          const Alloc& alloc = Alloc())
        : alloc_(alloc) {
        if ((mode & std::ios_base::app) && !(mode & std::ios_base::out))
            mode &= ~std::ios_base::app;
        mode_ = mode;
        set_up_areas(nullptr, 0);
    }

    // A read-only buffer over COUNT elements at BLOCK, which the caller keeps alive for the
    // buffer's lifetime; the block is never copied, written or freed. A null block holds
    // nothing, whatever COUNT says.
    basic_membuf(const Elem* block, size_type count,
                 std::ios_base::openmode mode = std::ios_base::in, const Alloc& alloc = Alloc())
        : mode_(mode & ~(std::ios_base::out | std::ios_base::app)), alloc_(alloc) {
        set_up_areas(block, block ? count : 0);
    }

    basic_membuf(basic_membuf&& other) noexcept
        : base_type(other), mark_(other.mark_), mode_(other.mode_), owns_(other.owns_),
          alloc_(std::move(other.alloc_)) {
        other.forget_storage();
    }

    basic_membuf& operator=(basic_membuf&& other) noexcept {
        if (this != &other) {
            basic_membuf taken(std::move(other));
            swap(taken);
        }
        return *this;
    }

    basic_membuf(const basic_membuf&) = delete;
    basic_membuf& operator=(const basic_membuf&) = delete;

    ~basic_membuf() override { free_storage(); }

    void swap(basic_membuf& other) noexcept {
        base_type::swap(other);
        std::swap(mark_, other.mark_);
        std::swap(mode_, other.mode_);
        std::swap(owns_, other.owns_);
        std::swap(alloc_, other.alloc_);
    }

    // The contents up to the high-water mark, in place. The view stays valid until a write
    // makes the buffer grow, or until the buffer is destroyed.
    view_type view() {
        update_mark();
        if (this->eback())
            return view_type(this->eback(), static_cast<size_type>(this->egptr() - this->eback()));
        if (this->pbase())
            return view_type(this->pbase(), static_cast<size_type>(mark_ - this->pbase()));
        return view_type();
    }

    // The open mode after normalisation.
    std::ios_base::openmode mode() const noexcept { return mode_; }

protected:
    int_type overflow(int_type c = Traits::eof()) override {
        if (!(mode_ & std::ios_base::out))
            return Traits::eof();
        if ((mode_ & std::ios_base::app) && this->pptr() < mark_)
            set_write_position(mark_);
        if (Traits::eq_int_type(c, Traits::eof()))
            return Traits::not_eof(c);
        if (this->pptr() == this->epptr() && !grow())
            return Traits::eof();
        *this->pptr() = Traits::to_char_type(c);
        this->pbump(1);
        return c;
    }

    int_type pbackfail(int_type c = Traits::eof()) override {
        if (!this->gptr() || this->gptr() == this->eback())
            return Traits::eof();
        if (Traits::eq_int_type(c, Traits::eof())
            || Traits::eq_int_type(c, Traits::to_int_type(this->gptr()[-1]))) {
            this->gbump(-1);
            return Traits::not_eof(c);
        }
        if (!(mode_ & std::ios_base::out))
            return Traits::eof();
        this->gbump(-1);
        *this->gptr() = Traits::to_char_type(c);
        return c;
    }

    int_type underflow() override {
        if (!this->gptr())
            return Traits::eof();
        update_mark();
        if (this->gptr() < this->egptr())
            return Traits::to_int_type(*this->gptr());
        return Traits::eof();
    }

    pos_type seekoff(off_type off, std::ios_base::seekdir way,
                     std::ios_base::openmode which = std::ios_base::in | std::ios_base::out) override {
        update_mark();
        const bool in = (which & std::ios_base::in) != 0;
        const bool out = (which & std::ios_base::out) != 0;
        off_type target = 0;
        if (in && this->gptr()) {
            // Seeking both areas from the current position is ambiguous: they may differ.
            if (!seek_target(off, way, !out, this->gptr() - this->eback(),
                             this->egptr() - this->eback(), target))
                return failed();
            const bool moves_write = out && this->pptr();
            if (moves_write && (mode_ & std::ios_base::app) && target != mark_ - this->pbase())
                return failed();
            if (target < 0 || target > this->egptr() - this->eback())
                return failed();
            this->setg(this->eback(), this->eback() + target, this->egptr());
            if (moves_write)
                set_write_position(this->gptr());
            return pos_type(target);
        }
        if (out && this->pptr()) {
            const off_type mark = mark_ - this->pbase();
            if (!seek_target(off, way, !in, this->pptr() - this->pbase(), mark, target)
                || target < 0 || target > mark)
                return failed();
            if (mode_ & std::ios_base::app) {
                if (target != mark)
                    return failed();
                return pos_type(target);
            }
            set_write_position(this->pbase() + target);
            return pos_type(target);
        }
        return failed();
    }

    pos_type seekpos(pos_type pos,
                     std::ios_base::openmode which = std::ios_base::in | std::ios_base::out) override {
        if (off_type(pos) == off_type(-1))
            return failed();
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }

private:
    static pos_type failed() { return pos_type(off_type(-1)); }

    // OFF from the origin that WAY names (0, CURRENT or END) into TARGET; false for a way
    // that may not be used, or when the sum does not fit.
    static bool seek_target(off_type off, std::ios_base::seekdir way, bool current_allowed,
                            off_type current, off_type end, off_type& target) {
        off_type origin = 0;
        if (way == std::ios_base::cur) {
            if (!current_allowed)
                return false;
            origin = current;
        } else if (way == std::ios_base::end) {
            origin = end;
        } else if (way != std::ios_base::beg) {
            return false;
        }
        if (off > 0 ? origin > std::numeric_limits<off_type>::max() - off
                    : origin < std::numeric_limits<off_type>::min() - off)
            return false;
        target = origin + off;
        return true;
    }

    void set_up_areas(const Elem* block, size_type count) {
        // A block buffer never has out and pbackfail never stores without it, so the
        // caller's constant block is only ever read.
        Elem* const start = const_cast<Elem*>(block);
        Elem* const end = start + count;
        const bool trunc = (mode_ & std::ios_base::trunc) != 0;
        mark_ = start;
        if (mode_ & std::ios_base::in) {
            Elem* const read_end = trunc ? start : end;
            this->setg(start, (mode_ & std::ios_base::ate) ? read_end : start, read_end);
        }
        if (mode_ & std::ios_base::out) {
            this->setp(start, end);
            if ((mode_ & (std::ios_base::ate | std::ios_base::app)) && !trunc)
                set_write_position(end);
        }
        if ((mode_ & (std::ios_base::in | std::ios_base::ate | std::ios_base::app)) && !trunc)
            mark_ = end;
    }

    // Whatever has been written becomes readable.
    void update_mark() {
        if (this->pptr() && (!mark_ || mark_ < this->pptr()))
            mark_ = this->pptr();
        if (this->gptr() && this->egptr() < mark_)
            this->setg(this->eback(), this->gptr(), mark_);
    }

    // Moves the write position to P inside the write area; the write end stays.
    void set_write_position(Elem* p) {
        Elem* const start = this->pbase();
        Elem* const end = this->epptr();
        this->setp(start, end);
        for (std::ptrdiff_t left = p - start; left > 0;) {
            const int step = left > std::numeric_limits<int>::max()
                ? std::numeric_limits<int>::max() : static_cast<int>(left);
            this->pbump(step);
            left -= step;
        }
    }

    // Grows the write area (and with in the read area) so that one more element fits;
    // false, with nothing changed, when the new capacity would not fit the size type.
    bool grow() {
        const size_type size = static_cast<size_type>(this->epptr() - this->pbase());
        size_type increment = size < 512 ? 256 : size / 2;
        while (increment != 0 && size > std::numeric_limits<size_type>::max() - increment)
            increment /= 2;
        if (increment == 0)
            return false;
        const size_type capacity = size + increment;
        Elem* const fresh = alloc_traits::allocate(alloc_, capacity);
        if (size != 0)
            Traits::copy(fresh, this->pbase(), size);
        const std::ptrdiff_t mark = mark_ - this->pbase();
        const std::ptrdiff_t write = this->pptr() - this->pbase();
        const std::ptrdiff_t read = this->gptr() - this->eback();
        free_storage();
        owns_ = true;
        mark_ = fresh + mark;
        this->setp(fresh, fresh + capacity);
        set_write_position(fresh + write);
        if (mode_ & std::ios_base::in)
            this->setg(fresh, fresh + read, fresh + write + 1);
        return true;
    }

    void free_storage() noexcept {
        if (owns_)
            alloc_traits::deallocate(alloc_, this->pbase(),
                                     static_cast<size_type>(this->epptr() - this->pbase()));
        forget_storage();
    }

    void forget_storage() noexcept {
        this->setg(nullptr, nullptr, nullptr);
        this->setp(nullptr, nullptr);
        mark_ = nullptr;
        owns_ = false;
    }

    Elem* mark_ = nullptr;
    std::ios_base::openmode mode_{};
    bool owns_ = false;
    [[no_unique_address]] Alloc alloc_;
};

namespace details {

// A standard stream that holds the buffer it streams through.
template <class Stream, class Buffer>
class membuf_stream : public Stream {
public:
    using buffer_type = Buffer;

    buffer_type* rdbuf() const noexcept { return const_cast<buffer_type*>(&buf_); }

protected:
    explicit membuf_stream(buffer_type&& buf) : buf_(std::move(buf)) { this->init(&buf_); }

    membuf_stream(membuf_stream&& other) : Stream(std::move(other)), buf_(std::move(other.buf_)) {
        this->set_rdbuf(&buf_);
    }

    membuf_stream& operator=(membuf_stream&& other) {
        Stream::operator=(std::move(other));
        buf_ = std::move(other.buf_);
        return *this;
    }

private:
    buffer_type buf_;
};

}  // namespace details

// A read-write stream over a growable buffer.
template <class Elem, class Traits = std::char_traits<Elem>, class Alloc = std::allocator<Elem>>
class basic_memstream
    : public details::membuf_stream<std::basic_iostream<Elem, Traits>, basic_membuf<Elem, Traits, Alloc>> {
public:
    explicit basic_memstream(std::ios_base::openmode mode = std::ios_base::in | std::ios_base::out)
        : basic_memstream::membuf_stream(typename basic_memstream::buffer_type(mode)) {}

    // The standard streams' shared base is constructed by the most derived class, so the
    // moves are spelled out here.
    basic_memstream(basic_memstream&& other) : basic_memstream::membuf_stream(std::move(other)) {}
    basic_memstream& operator=(basic_memstream&& other) {
        basic_memstream::membuf_stream::operator=(std::move(other));
        return *this;
    }
};

// A read-only stream over a block that the caller keeps alive; default-constructed, it
// holds nothing: the first read meets the end and every seek fails.
template <class Elem, class Traits = std::char_traits<Elem>, class Alloc = std::allocator<Elem>>
class basic_imemstream
    : public details::membuf_stream<std::basic_istream<Elem, Traits>, basic_membuf<Elem, Traits, Alloc>> {
public:
    using size_type = typename basic_membuf<Elem, Traits, Alloc>::size_type;

    basic_imemstream() : basic_imemstream(nullptr, 0) {}

    basic_imemstream(const Elem* block, size_type count,
                     std::ios_base::openmode mode = std::ios_base::in)
        : basic_imemstream::membuf_stream(
              typename basic_imemstream::buffer_type(block, count, mode | std::ios_base::in)) {}

    basic_imemstream(basic_imemstream&& other) : basic_imemstream::membuf_stream(std::move(other)) {}
    basic_imemstream& operator=(basic_imemstream&& other) {
        basic_imemstream::membuf_stream::operator=(std::move(other));
        return *this;
    }
};

using membuf = basic_membuf<char>;
using memstream = basic_memstream<char>;
using imemstream = basic_imemstream<char>;

extern template class basic_membuf<char>;
extern template class basic_memstream<char>;
extern template class basic_imemstream<char>;

}  // namespace tvx
