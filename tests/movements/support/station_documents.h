#pragma once
// The two documents stations post in the stress runs (receipts::kReceipt
// and issues::kIssue), and how long a run lasts (TALVOR_STRESS_SECONDS,
// else the test's own default).
#include <sys/mman.h>

#include <chrono>
#include <cstdlib>
#include <new>

#include "movements/issues/issue_posting.h"
#include "movements/receipts/receipt_posting.h"
#include "tests/movements/support/form_station.h"

namespace tv::movements::test {

inline std::chrono::seconds StressSeconds(long byDefault) {
    const char* s = std::getenv("TALVOR_STRESS_SECONDS");
    const long n = s != nullptr ? std::atol(s) : 0;
    return std::chrono::seconds(n > 0 ? n : byDefault);
}

// Figures the stations' processes and the test share (a killed station's
// counts stay): made in memory every forked child sees.
template <class T>
T* MapShared() {
    void* m = mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return m == MAP_FAILED ? nullptr : new (m) T;
}
template <class T>
void UnmapShared(T*& p) {
    if (p != nullptr) munmap(p, sizeof(T));
    p = nullptr;
}

}  // namespace tv::movements::test
