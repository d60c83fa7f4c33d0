#pragma once

namespace kelvo {

// What signing out does on the device, screens aside: the account session ends (its backup
// run stops, and no answer of a request it started is applied any more), every download is
// cancelled, the listing cache is emptied and saved, the user's folder is cleared (all but
// the backup map) and the sign-out notice goes to the sign-in host. The settings record and the
// session store are left as they are.
class SignOut {
  public:
    // `waitForNotice`: block until the notice has left (a process about to end); otherwise
    // it is sent in the background and its answer is not read.
    static void run(bool waitForNotice);
};

}  // namespace kelvo
