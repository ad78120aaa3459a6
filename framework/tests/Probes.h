// Objects that record their own destruction, for ownership tests.
#pragma once

#include <string>
#include <vector>

#include "framework/BaseObject.h"
#include "framework/EffectParameter.h"

namespace probes {

// Names of destroyed probes, in order of destruction.
inline std::vector<std::string>& log()
{
    static std::vector<std::string> entries;
    return entries;
}

inline int destroyed(const std::string& name)
{
    int n = 0;
    for (const std::string& entry : log())
        n += entry == name;
    return n;
}

class Plain : public BaseObject {
public:
    explicit Plain(std::string name) : name(std::move(name)) {}
    ~Plain() override { log().push_back(name); }
    // Plain objects of the same name are equal.
    bool isEqual(const BaseObject* other) const override
    {
        const Plain* plain = dynamic_cast<const Plain*>(other);
        return plain && plain->name == name;
    }
    const std::string name;
};

class Counted : public RefCounted {
public:
    explicit Counted(std::string name) : name(std::move(name)) {}
    const std::string name;

protected:
    ~Counted() override { log().push_back(name); }
};

class Parameter : public EffectParameter {
public:
    Parameter(std::string name, float minimum, float maximum) : EffectParameter(minimum, maximum), name(std::move(name)) {}
    const std::string name;

protected:
    ~Parameter() override { log().push_back(name); }
};

// Records the changes it hears as "<tag>=<value>" into a shared trace.
class Recorder : public BaseObject {
public:
    Recorder(std::string tag, std::vector<std::string>& trace) : tag(std::move(tag)), trace(trace) {}
    void heard(EffectParameter& p) { trace.push_back(tag + "=" + std::to_string((int)p.value())); }
    const std::string tag;
    std::vector<std::string>& trace;
};

} // namespace probes
