/*
 * Instantiates the char memory buffer and streams that the header declares extern.
 */
#include "base/streams.h"

namespace tvx {

template class basic_membuf<char>;
template class basic_memstream<char>;
template class basic_imemstream<char>;

}  // namespace tvx
