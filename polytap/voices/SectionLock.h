// A mutual-exclusion object for the few places Polytap locks: filter
// coefficients and modulator step tables. Recursive, as a Win32 critical
// section is, on every system: a thread that holds the lock may enter it
// again (and must leave as often).
#pragma once

#include "platform/System.h"
#include "polytap/voices/CountedObject.h"

class SectionLock : public CountedObject {
public:
    void enter() { lock.enter(); }
    void leave() { lock.leave(); }
    // Enters, waiting if need be, and always reports success.
    bool tryEnter()
    {
        enter();
        return true;
    }

    // Holds the lock for one scope.
    class Scope {
    public:
        explicit Scope(SectionLock& lock) : lock(lock) { lock.enter(); }
        ~Scope() { lock.leave(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        SectionLock& lock;
    };

private:
    platform::RecursiveLock lock;
};
