/*
 * Compares two names by walking both strings side by side. NaturalNameLess compares without case
 * first and, only on a tie, with case.
 */
#include "NaturalOrder.h"

#include <cctype>

namespace vidorra {

namespace {

bool IsDigit(char C) { return C >= '0' && C <= '9'; }
// The cast keeps bytes above 127 from reaching tolower as negative values.
int Lower(char C) { return std::tolower(static_cast<unsigned char>(C)); }

// -1, 0 or 1 as A sorts before, with or after B; ACaseSensitive breaks the ties of the first pass.
int Compare(const std::string& A, const std::string& B, bool ACaseSensitive) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < A.size() && j < B.size()) {
        if (IsDigit(A[i]) && IsDigit(B[j])) {
            std::size_t ei = i;
            std::size_t ej = j;
            while (ei < A.size() && IsDigit(A[ei])) ++ei;
            while (ej < B.size() && IsDigit(B[ej])) ++ej;
            // Leading zeros do not count for the value.
            std::size_t si = i;
            std::size_t sj = j;
            while (si + 1 < ei && A[si] == '0') ++si;
            while (sj + 1 < ej && B[sj] == '0') ++sj;
            // Once leading zeros are skipped, a longer run is a larger number: 9 comes before 10.
            if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
            for (std::size_t k = 0; k < ei - si; ++k)
                if (A[si + k] != B[sj + k]) return A[si + k] < B[sj + k] ? -1 : 1;
            // For the same value, fewer digits come first: 1 before 01, and 0 before 00, since the
            // last zero is kept.
            if (ei - i != ej - j) return ei - i < ej - j ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        const int a = ACaseSensitive ? static_cast<unsigned char>(A[i]) : Lower(A[i]);
        const int b = ACaseSensitive ? static_cast<unsigned char>(B[j]) : Lower(B[j]);
        if (a != b) return a < b ? -1 : 1;
        ++i;
        ++j;
    }
    // When one name is a prefix of the other, the shorter comes first: clip before clip 2.
    if (i < A.size()) return 1;
    if (j < B.size()) return -1;
    return 0;
}

}  // namespace

bool NaturalNameLess(const std::string& A, const std::string& B) {
    const int folded = Compare(A, B, false);
    if (folded != 0) return folded < 0;
    // Only names equal without case reach this line; then A (65) sorts before a (97).
    return Compare(A, B, true) < 0;
}

}  // namespace vidorra
