#include "game/SubSystem/script/Variant.h"

#include <boost/make_shared.hpp>
#include <boost/pool/pool_alloc.hpp>

namespace {

// Strings live on the game thread only, so the pool needs no lock. The text object and its
// reference count share one pool block.
using StringPoolAllocator =
    boost::fast_pool_allocator<std::string, boost::default_user_allocator_new_delete, boost::details::pool::null_mutex>;

}  // namespace

VelString MakePoolString(std::string_view text) {
  return boost::allocate_shared<std::string>(StringPoolAllocator(), text);
}

VelString MakePoolString(std::string&& text) {
  return boost::allocate_shared<std::string>(StringPoolAllocator(), std::move(text));
}
