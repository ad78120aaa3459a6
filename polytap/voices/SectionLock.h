// A mutual-exclusion object for the few places Polytap locks: filter
// coefficients, modulator step tables and the editor's views. Recursive, as a
// Win32 critical section is, on every system: a thread that holds the lock may
// enter it again (and must leave as often).
#pragma once

#include "polytap/voices/CountedObject.h"

class SectionLock : public CountedObject {
public:
    SectionLock();
    ~SectionLock() override;

    void enter();
    void leave();
    // Enters, waiting if need be, and always reports success.
    bool tryEnter();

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
    // Room for the system's lock object, constructed in place so that no
    // system header reaches the users of this class.
    alignas(16) unsigned char storage[64];
};
