// Who is online now, read from USERON.BBS in the system directory CONFIG.RA names: for
// reading only and shared, never written or locked, since the nodes write it at will.
#pragma once

#include "bbs/system_config.h"
#include "bbs/users_online.h"
#include "platform/platform.h"

namespace bbs {

// The callers online as the file stands now. No USERON.BBS (or an empty one) is nobody;
// a system path that cannot be had or reached, or a file that cannot be read or
// trusted, is "not known", with a sentence that names why. Safe to call again (right
// before the swap, say) to learn who is online then.
UsersOnline ReadUsersOnline(platform::Files& fs, const SystemConfig& config);

}  // namespace bbs
