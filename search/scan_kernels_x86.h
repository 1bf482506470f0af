#pragma once

// The vector scan paths of x86-64 processors: the block loop of term_scan.h
// built for AVX2 and for AVX-512 VBMI. Only PinyinIndex::scanPaths() decides
// whether this processor can run one.

#include <string_view>

#if defined(__x86_64__)
#define VEX_HAVE_VECTOR_PATHS 1

namespace vex::bank::detail {

class TermScan;
struct TermTables;

// scan with AVX2, for a processor that has it.
void scanAvx2(TermScan& scan, const TermTables& t, std::string_view bytes, bool literal);
// scan with AVX-512 BW and VBMI, for a processor that has them.
void scanVbmi(TermScan& scan, const TermTables& t, std::string_view bytes, bool literal);

}  // namespace vex::bank::detail
#endif
