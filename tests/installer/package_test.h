#pragma once
// Resource ids (type 260, as the setup's own package) of the packages the engine tests
// extract; package_test.cmake builds them from package_test_manifests/.
#define PACKAGE_TYPE 260

#define PKG_BASIC 1
#define PKG_WRONG_CRC 2
#define PKG_TRAILING_BYTES 3
#define PKG_SHORT_CONTENTS 4
#define PKG_EMPTY_STREAM 5
#define PKG_CORRUPT 6
#define PKG_INDEX_SIZE_BELOW_HEAD 7
#define PKG_INDEX_SIZE_TOO_SMALL 8
#define PKG_INDEX_SIZE_TOO_LARGE 9
#define PKG_ENTRY_COUNT_FORGED 10
#define PKG_ENTRY_COUNT_HUGE 11
#define PKG_TRAILING_EMPTY 12
#define PKG_SHARED 13
#define PKG_ENTRY_COUNT_SHORT 14
#define PKG_SIZES 15
