// `--start-item N`: the show begins at its Nth item instead of the first.
#pragma once

#include "platform/runtime.h"

namespace vexa::tools {

// Watches the saver window's start: once the show is set up, the item before N is made the
// current one, so that the first item the show starts is N (1 for the first).
class StartItemObserver : public platform::Observer {
public:
    explicit StartItemObserver(int item) : item_(item) {}
    void AfterDispatch(const MSG &msg) override;

private:
    int item_;
};

}  // namespace vexa::tools
