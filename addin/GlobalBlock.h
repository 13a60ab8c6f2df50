// Memory blocks as the clipboard takes them: a scoped lock, and a copy.
#pragma once

#include "qbwin/global_memory.h"

// Locks the block for its lifetime; Get() is null when the block could not be locked.
class CGlobalLock {
public:
    explicit CGlobalLock(qbwin::HGLOBAL block) : m_hBlock(block), m_pBytes(qbwin::GlobalLock(block)) {}
    ~CGlobalLock()
    {
        if (m_pBytes)
            qbwin::GlobalUnlock(m_hBlock);
    }
    CGlobalLock(const CGlobalLock&) = delete;
    CGlobalLock& operator=(const CGlobalLock&) = delete;

    void* Get() const { return m_pBytes; }

private:
    qbwin::HGLOBAL m_hBlock;
    void* m_pBytes;
};

// A moveable, shareable, byte-for-byte copy; null when the handle is not a memory block or
// the copy cannot be made.
qbwin::HGLOBAL CopyGlobalBlock(qbwin::HGLOBAL source);
