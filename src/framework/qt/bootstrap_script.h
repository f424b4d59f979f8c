#pragma once
#include <QString>

namespace quarn::framework::qt {

// The page-side client of the shell, injected into the app's pages before any page script:
// window.__QUARN_IPC__ with invoke(command, args) and listen(event, handler), the link
// opener, and the drag region of the front end's own title bar.
QString bootstrap_script();

}  // namespace quarn::framework::qt
