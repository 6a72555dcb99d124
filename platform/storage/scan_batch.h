#pragma once
// A scan read in batches where the store answers a statement whole
// (Dialect::scanBatch): each statement asks for one batch, and when a full
// one is read the scan seeks again past its last row (a keyset seek, never
// an OFFSET). Where statements are stepped row by row, a scan is one
// statement to its end. Table and ViewCursor scan through it.
#include <chrono>
#include <string>

#include "platform/storage/driver.h"

namespace tv::storage {

// A scan's statement left idle longer than this is opened again, so a list
// that waits for the user reads what other stations wrote meanwhile.
inline constexpr auto kScanFresh = std::chrono::milliseconds(20);

class ScanBatch {
public:
    ScanBatch() = default;
    explicit ScanBatch(const Dialect& d) : size_(d.scanBatch()) {}

    // Whether rows come in batches: the caller keeps each row's place, read
    // or left out, to seek past it.
    bool batched() const { return size_ > 0; }
    // What ends a scan statement's SQL.
    std::string limit() const { return batched() ? " LIMIT " + std::to_string(size_) : std::string(); }
    // A new statement runs.
    void start() { rows_ = 0; }

    // The next row of `s`; at the end of a full batch `reseek()` opens the
    // statement past its last row and returns it (null when that failed:
    // Failed is returned, the caller kept why).
    template <class Reseek>
    Statement::Step step(Statement* s, Reseek&& reseek) {
        Statement::Step r = s->step();
        while (r == Statement::Step::Done && batched() && rows_ >= size_) {
            s = reseek();
            if (s == nullptr) return Statement::Step::Failed;
            r = s->step();
        }
        if (r == Statement::Step::Row) ++rows_;
        return r;
    }

private:
    int size_ = 0;
    int rows_ = 0;  // rows the running statement gave
};

}  // namespace tv::storage
