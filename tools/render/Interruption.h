#pragma once

// Ctrl-C (or a polite kill) while rendering stops the render at the next block,
// so the temporary files are cleaned up and no half-written output is left.
namespace render::interruption
{
    void install();
    bool requested();
}
