/*
 * Keeps laid-out report pages in memory in compressed form and rebuilds them on request. add packs
 * a page's fields into a compact byte string of varints and zigzag integers, replacing fonts and
 * images with indexes into tables kept beside the pages. It then deflates that string into large
 * shared blocks, using a preset dictionary taken from the first page, and records where the result
 * landed in an index entry. read finds the entry, inflates it with the same dictionary and unpacks
 * the fields in the same order. VectorPageList answers the largest-size queries for pages held
 * plainly in a vector.
 */
#include "platform/report/page_store.h"

#include <algorithm>
#include <stdexcept>

#include <zlib.h>

namespace tv::report {

namespace {

// The size reserved for each new block. A page whose deflate bound is larger gets a block of its
// own size, so this is a minimum and not a cap.
constexpr std::size_t kBlockSize = 4u << 20;   // compressed pages per block
// Deflate can only look back this many bytes, so at most the first 32768 bytes of the first page
// become the dictionary.
constexpr std::size_t kMaxDictionary = 32768;  // zlib's window

// ---- packing ----------------------------------------------------------------

void putVar(std::string& out, std::uint64_t v) {
    // Seven bits per byte, low group first, with the high bit set on every byte but the last.
    // Example 300: the first byte is 44|0x80 = 0xAC, then 300>>7 = 2 is written as 0x02, two bytes
    // in all.
    while (v >= 0x80) {
        out += static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
}

void putInt(std::string& out, std::int64_t v) {
    // Zigzag mapping so that small negatives stay short: 0→0, -1→1, 1→2, -2→3. v>>63 is all ones
    // for a negative v, so the xor flips the doubled value. Example -3: doubling gives -6, and
    // flipping its bits gives 5.
    putVar(out, (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
}

// The length prefix tells the reader where the text ends, so the bytes themselves may be anything,
// zero included.
void putText(std::string& out, const std::string& s) {
    putVar(out, s.size());
    out += s;
}

// A cursor over one unpacked page. Every read throws runtime_error instead of running past the
// end, so a damaged page fails instead of yielding made-up primitives. It holds a reference, so
// the string must outlive the Reader.
class Reader {
public:
    explicit Reader(const std::string& s) : s_(s) {}
    std::uint64_t var() {
        std::uint64_t v = 0;
        // Accepts at most ten bytes (shifts 0 to 63). A longer run with the high bit still set is
        // rejected.
        for (int shift = 0; shift < 64; shift += 7) {
            const auto b = static_cast<unsigned char>(byte());
            v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) return v;
        }
        throw std::runtime_error("page store: bad number");
    }
    std::int64_t integer() {
        const std::uint64_t z = var();
        // Undoes putInt: the low bit is the sign, and -(z&1) is either 0 or all ones. Example 5:
        // 5>>1 = 2, xor all ones gives -3.
        return static_cast<std::int64_t>(z >> 1) ^ -static_cast<std::int64_t>(z & 1);
    }
    Mils mils() { return static_cast<Mils>(integer()); }
    std::string text() {
        const std::uint64_t n = var();
        // Compares against the remaining bytes rather than computing pos_+n, so a huge n from
        // damaged data cannot wrap around. pos_ never exceeds the size, so the subtraction is
        // safe.
        if (n > s_.size() - pos_) throw std::runtime_error("page store: bad text");
        std::string t = s_.substr(pos_, n);
        pos_ += n;
        return t;
    }
    char byte() {
        if (pos_ >= s_.size()) throw std::runtime_error("page store: page cut short");
        return s_[pos_++];
    }

private:
    const std::string& s_;
    std::size_t pos_ = 0;
};

// Layout of the flag byte: bits 0 to 2 hold double line, border and checked, and bits 3 and up
// hold the alignment.
constexpr unsigned kDouble = 1, kBorder = 2, kChecked = 4;
constexpr unsigned kAlignShift = 3;  // two bits

}  // namespace

// ---- compression ---------------------------------------------------------------

struct PageStore::Codec {
    // One deflate stream is reused for every page through deflateReset. ready records whether
    // deflateInit succeeded, so the destructor ends only a stream that started.
    z_stream deflater{};
    bool ready = false;
    Codec() { ready = deflateInit(&deflater, Z_BEST_SPEED) == Z_OK; }
    ~Codec() {
        if (ready) deflateEnd(&deflater);
    }
};

// Throws if zlib cannot start, so every constructed store has a working compressor.
PageStore::PageStore() : codec_(std::make_unique<Codec>()) {
    if (!codec_->ready) throw std::runtime_error("page store: zlib could not start");
}

PageStore::~PageStore() = default;

// Empties the pages, blocks, font and image tables and the dictionary. The next add therefore
// takes a fresh dictionary from its own page. The compressor is kept.
void PageStore::clear() {
    index_.clear();
    blocks_.clear();
    fonts_.clear();
    images_.clear();
    imageIds_.clear();
    dictionary_.clear();
    stored_ = 0;
    largestWidth_ = largestHeight_ = 0;
}

// Linear search using Font equality, so each distinct font is stored once and its position becomes
// the id written into pages. Ids stay valid until clear.
std::uint32_t PageStore::fontId(const Font& f) {
    for (std::size_t i = 0; i < fonts_.size(); ++i)
        if (fonts_[i] == f) return static_cast<std::uint32_t>(i);
    fonts_.push_back(f);
    return static_cast<std::uint32_t>(fonts_.size() - 1);
}

std::uint32_t PageStore::imageId(const std::shared_ptr<const ImageData>& img) {
    // Id 0 means no image, so real ids start at 1 (size+1, taken before the push). The key is the
    // pointer, so two shared_ptrs to one ImageData share an id, while equal pictures at different
    // addresses do not. images_ keeps each image alive, which keeps its address from being reused.
    if (!img) return 0;
    auto [it, added] = imageIds_.emplace(img.get(), static_cast<std::uint32_t>(images_.size() + 1));
    if (added) images_.push_back(img);
    return it->second;
}

void PageStore::add(const Page& page) {
    // The shared scratch buffer keeps its capacity from page to page.
    std::string& raw = scratch_;
    raw.clear();
    // The order of these writes is the format itself: read must take the fields back in exactly
    // this order.
    putInt(raw, page.number);
    putInt(raw, page.width);
    putInt(raw, page.height);
    putVar(raw, page.items.size());
    for (const Primitive& p : page.items) {
        raw += static_cast<char>(p.kind);
        raw += static_cast<char>((p.doubleLine ? kDouble : 0) | (p.border ? kBorder : 0) | (p.checked ? kChecked : 0) |
                                 (static_cast<unsigned>(p.align) << kAlignShift));
        putInt(raw, p.x);
        putInt(raw, p.y);
        putInt(raw, p.w);
        putInt(raw, p.h);
        putInt(raw, p.pen);
        putInt(raw, p.fill);
        putVar(raw, fontId(p.font));
        putText(raw, p.text);
        putVar(raw, imageId(p.image));
    }
    // Only the first page after construction or clear sets the dictionary, and every later page is
    // compressed against it, so repeated forms and headers shrink. It must not change while
    // entries exist, because read inflates each entry with the current dictionary.
    if (index_.empty()) dictionary_ = raw.substr(0, std::min(raw.size(), kMaxDictionary));

    z_stream& z = codec_->deflater;
    deflateReset(&z);
    if (!dictionary_.empty())
        deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary_.data()),
                             static_cast<uInt>(dictionary_.size()));
    // deflateBound is an upper limit for one Z_FINISH call, so a single deflate with this much
    // room can finish the stream.
    const std::size_t bound = deflateBound(&z, static_cast<uLong>(raw.size()));
    // A new block starts when the current one's spare capacity is below the bound. Example: a 4
    // MiB block with 3.9 MiB used cannot take a page whose bound is 200 KiB. Offsets, not
    // pointers, locate pages, so moving blocks in the vector does not matter.
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < bound) {
        blocks_.emplace_back();
        blocks_.back().reserve(std::max(kBlockSize, bound));
    }
    std::string& block = blocks_.back();
    const std::size_t offset = block.size();
    // The block grows by the full bound, deflate writes straight into it, and the block is trimmed
    // back to the packed length so the next page follows with no gap.
    block.resize(offset + bound);
    z.next_in = reinterpret_cast<Bytef*>(raw.data());
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(block.data() + offset);
    z.avail_out = static_cast<uInt>(bound);
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("page store: a page could not be packed");
    const std::size_t packed = bound - z.avail_out;
    block.resize(offset + packed);

    Entry e;
    e.block = static_cast<std::uint32_t>(blocks_.size() - 1);
    e.offset = static_cast<std::uint32_t>(offset);
    // The unpacked length lets read allocate the exact output and check that it was filled
    // completely.
    e.size = static_cast<std::uint32_t>(raw.size());
    e.packedSize = static_cast<std::uint32_t>(packed);
    index_.push_back(e);
    // Counts compressed bytes plus index overhead, not the raw page size.
    stored_ += packed + sizeof(Entry);
    largestWidth_ = std::max(largestWidth_, page.width);
    largestHeight_ = std::max(largestHeight_, page.height);
}

void PageStore::read(std::size_t index, Page& out) const {
    const Entry& e = index_.at(index);
    std::string raw(e.size, '\0');
    // Each call starts its own inflate stream, so read changes no shared state and can stay const.
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw std::runtime_error("page store: zlib could not start");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(blocks_[e.block].data() + e.offset));
    z.avail_in = e.packedSize;
    z.next_out = reinterpret_cast<Bytef*>(raw.data());
    z.avail_out = e.size;
    int rc = inflate(&z, Z_FINISH);
    // A page packed with a dictionary makes inflate stop with Z_NEED_DICT. It then resumes with
    // the same dictionary used by add.
    if (rc == Z_NEED_DICT) {
        inflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary_.data()),
                             static_cast<uInt>(dictionary_.size()));
        rc = inflate(&z, Z_FINISH);
    }
    inflateEnd(&z);
    // Needs both the stream's end and exactly the length recorded by add. Anything else throws.
    if (rc != Z_STREAM_END || z.avail_out != 0) throw std::runtime_error("page store: a page could not be unpacked");

    Reader r(raw);
    out.number = static_cast<int>(r.integer());
    out.width = r.mils();
    out.height = r.mils();
    const std::uint64_t n = r.var();
    out.items.clear();
    out.items.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        Primitive p;
        p.kind = static_cast<PrimKind>(r.byte());
        const auto flags = static_cast<unsigned char>(r.byte());
        p.doubleLine = flags & kDouble;
        p.border = flags & kBorder;
        p.checked = flags & kChecked;
        p.align = static_cast<Align>((flags >> kAlignShift) & 3);
        p.x = r.mils();
        p.y = r.mils();
        p.w = r.mils();
        p.h = r.mils();
        p.pen = r.mils();
        p.fill = static_cast<int>(r.integer());
        // fonts_.at and images_.at throw on an id outside the tables.
        p.font = fonts_.at(r.var());
        p.text = r.text();
        // Zero means no image; other ids are one past their position in images_.
        if (const std::uint64_t img = r.var()) p.image = images_.at(img - 1);
        out.items.push_back(std::move(p));
    }
}

// Scans every page on each call, and gives 0 for an empty list.
Mils VectorPageList::largestWidth() const {
    Mils w = 0;
    for (const Page& p : pages_) w = std::max(w, p.width);
    return w;
}

Mils VectorPageList::largestHeight() const {
    Mils h = 0;
    for (const Page& p : pages_) h = std::max(h, p.height);
    return h;
}

}  // namespace tv::report
