#pragma once

#include <chm_lib.h>
#include <zip.h>

// libzip and chmlib, loaded the first time a package is read or written
// rather than at start-up: libzip brings libcrypto along, whose loading
// every start would pay for. Their functions by their own names, called as
// libzip().zip_open(...). Each throws Error when its library is missing.
namespace PackageLibraries {

#define TEXTBOOK_LIBZIP_FUNCTIONS(F)                                                                                              \
    F(zip_close) F(zip_discard) F(zip_error_fini) F(zip_error_init_with_code) F(zip_error_strerror) F(zip_fclose)                  \
        F(zip_file_add) F(zip_file_get_external_attributes) F(zip_fopen_index) F(zip_fread) F(zip_get_name)                      \
            F(zip_get_num_entries) F(zip_open) F(zip_source_buffer) F(zip_source_file) F(zip_source_free) F(zip_stat_index)       \
                F(zip_stat_init) F(zip_strerror)

#define TEXTBOOK_CHMLIB_FUNCTIONS(F) F(chm_open) F(chm_close) F(chm_enumerate) F(chm_resolve_object) F(chm_retrieve_object)

#define TEXTBOOK_LIBRARY_FUNCTION(name) decltype(&::name) name = nullptr;

struct Libzip
{
    TEXTBOOK_LIBZIP_FUNCTIONS(TEXTBOOK_LIBRARY_FUNCTION)
};

struct Chmlib
{
    TEXTBOOK_CHMLIB_FUNCTIONS(TEXTBOOK_LIBRARY_FUNCTION)
};

#undef TEXTBOOK_LIBRARY_FUNCTION

const Libzip &libzip();
const Chmlib &chmlib();

} // namespace PackageLibraries
