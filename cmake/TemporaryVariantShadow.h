// TEMPORARY (goes when the interpreter rewrite lands): GCC 12 takes the scoped enumerators of
// VariantKind for shadows of the array type names declared beside them, a false positive clang
// does not share. Every file that links the script library reads Variant.h first, here, with
// -Wshadow off; its include guard makes the file's own include of it a no-op.
#pragma once
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "game/SubSystem/script/Variant.h"
#pragma GCC diagnostic pop
