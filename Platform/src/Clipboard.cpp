/*
 * Passes clipboard text to a backend held as a bare atomic pointer. The backend is not owned, so
 * it must outlive its use; with none set, setText returns false.
 */
#include "Platform/Clipboard.h"

#include <atomic>

namespace Platform {

namespace {
std::atomic<IClipboardBackend*> g_clipboard{nullptr};
} // namespace

IClipboardBackend::~IClipboardBackend() = default;

bool Clipboard::setText(const std::string& text)
{
    IClipboardBackend* b = g_clipboard.load(std::memory_order_acquire);
    return b && b->setText(text);
}

void Clipboard::setBackend(IClipboardBackend* backend)
{
    g_clipboard.store(backend, std::memory_order_release);
}

IClipboardBackend* Clipboard::backend()
{
    return g_clipboard.load(std::memory_order_acquire);
}

} // namespace Platform
