#include "transport/link_base.h"

#include "runtime/platform.h"

namespace vk {

VK_CATCHES_THREAD_CANCELLATION bool TVKSDKLinkBase::Guarded(TVKBytes* Reply, const std::function<bool()>& Request) {
  try {
    return Request();
  } catch (const platform::ThreadCancellation&) {
    throw;
  } catch (...) {
    // Out of memory, a socket setup failure, or a progress callback that
    // threw: the request failed.
  }
  try {
    Disconnect();
  } catch (...) {
  }
  if (Reply) Reply->clear();
  return false;
}

}  // namespace vk
