/*
 * Gathers the version macros into one constant block, built on the first call and handed to every
 * caller by reference. The four numbers and the version text each go in twice.
 */
#include "res/version.h"

namespace kelvory::res {

const VersionBlock& Version() {
    static const VersionBlock block{
        {KELVORY_VERSION_MAJOR, KELVORY_VERSION_MINOR, KELVORY_VERSION_PATCH, KELVORY_VERSION_BUILD},
        {KELVORY_VERSION_MAJOR, KELVORY_VERSION_MINOR, KELVORY_VERSION_PATCH, KELVORY_VERSION_BUILD},
        0,
        "VOS__WINDOWS32",
        "040904E4",
        KELVORY_COMPANY_NAME,
        KELVORY_FILE_DESCRIPTION,
        KELVORY_VERSION_TEXT,
        KELVORY_INTERNAL_NAME,
        KELVORY_LEGAL_COPYRIGHT,
        KELVORY_ORIGINAL_FILENAME,
        KELVORY_PRODUCT_NAME,
        KELVORY_VERSION_TEXT,
        KELVORY_COMMENTS,
    };
    return block;
}

}  // namespace kelvory::res
