/*
 * Loads the fontconfig configuration on a worker thread, which Finish or the destructor joins
 * once.
 */
#include "FontWarmUp.h"

#include <fontconfig/fontconfig.h>

namespace Launcher {

CFontWarmUp::CFontWarmUp() : m_thread([] { FcInit(); })
{
}

CFontWarmUp::~CFontWarmUp()
{
    Finish();
}

void CFontWarmUp::Finish()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace Launcher
