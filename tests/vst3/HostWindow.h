#pragma once

// Xlib's own header defines macros (None, Bool, Status...) that break other
// headers, so it stays in the .cpp; callers that need Xlib include it after theirs.
struct _XDisplay;

// A window of the host's on the X display, for a plug-in's view to be embedded
// in (IPlugView::attached with kPlatformTypeX11EmbedWindowID). Without a display
// (the test command starts Xvfb when there is none) it is not open.
class HostWindow final
{
public:
    HostWindow (int width, int height);
    ~HostWindow();

    bool isOpen() const noexcept { return window != 0; }

    _XDisplay* display() const noexcept { return connection; }
    unsigned long id() const noexcept { return window; }

    // What IPlugView::attached takes as the parent.
    void* parentForView() const noexcept { return reinterpret_cast<void*> (window); }

private:
    _XDisplay* connection = nullptr;
    unsigned long window = 0;

    HostWindow (const HostWindow&) = delete;
    HostWindow& operator= (const HostWindow&) = delete;
};
