/*
 * Turns host calls into lookups in a table of host parameters, an array of programs and the
 * identity texts. One index selects both a host parameter and the value of the same number in the
 * current program, so the two must be filled in the same order. The host table only points at
 * parameters; the registry holds the references and finds them by identifier. setParameter writes
 * to the current program and to the parameter, and setProgram sends stored values along the same
 * path.
 */
#include "EffectBase.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "shell/DisplayText.h"

// --- HostParameter

HostParameter::HostParameter(const char* name, const char* label, EffectParameter* parameter)
    : name_(name), label_(label), parameter_(parameter)
{
}

void HostParameter::display(char* text) const
{
    if (!parameter_ || !text)
        return;
    char room[64]; // "%f" of the largest float fits
    // The value is printed in units, not normalised, so 0.5 becomes "0.500000". The full text is
    // built here and shortened only by the copy.
    std::snprintf(room, sizeof room, "%f", (double)parameter_->value());
    shell::copyText(text, room, kParameterTextChars);
}

bool HostParameter::parse(const char* text)
{
    float v = 0.0f;
    // A constant format and one float target: the text can neither steer the read nor overrun anything.
    if (!text || std::sscanf(text, "%f", &v) != 1 || !parameter_)
        return false;
    // The number is in units and setValue clamps it: with a range of 0 to 10, "12 dB" sets 10 and
    // still returns true, since sscanf stops at the first character that does not fit.
    parameter_->setValue(v);
    return true;
}

// --- Registry

RegistryEntry::RegistryEntry(EffectParameter* parameter, const char* identifier)
    : parameter_(parameter), identifier_(identifier)
{
}

RegistryEntry::~RegistryEntry()
{
    identifier_.resize(0);
    if (parameter_)
        parameter_->release();
}

ParameterRegistry::ParameterRegistry() : entries_(0, 10)
{
    // Dropping an entry deletes it, and its destructor releases the parameter, so the registry's
    // end gives back every reference it took.
    entries_.setOwnsItems(true);
}

bool ParameterRegistry::registerParameter(EffectParameter* parameter, const char* identifier)
{
    RegistryEntry* entry = new (std::nothrow) RegistryEntry(parameter, identifier);
    if (!entry) {
        // The caller's reference is used up on failure too, so callers must not release the
        // parameter themselves.
        if (parameter)
            parameter->release();
        return false;
    }
    const int32_t before = entries_.count();
    return entries_.add(entry) > before; // a failed add has released the entry and its parameter
}

EffectParameter* ParameterRegistry::findParameter(const char* identifier) const
{
    if (!identifier)
        return nullptr;
    for (int32_t i = 0; i < entries_.count(); ++i) {
        const RegistryEntry* entry = static_cast<const RegistryEntry*>(entries_.at(i));
        if (!entry->identifier().isEmpty() && entry->identifier().equals(identifier))
            return entry->parameter();
    }
    return nullptr;
}

float ParameterRegistry::valueOf(const char* identifier) const
{
    const EffectParameter* parameter = findParameter(identifier);
    return parameter ? parameter->normalized() : 0.0f;
}

// --- EffectProgram

EffectProgram::~EffectProgram()
{
    std::free(values_);
    values_ = nullptr;
    count_ = 0;
}

bool EffectProgram::define(const char* name, const float* values, int32_t count)
{
    if (count < 0 || (count > 0 && !values))
        return false;
    // The old values are freed only after the copy and the name have both succeeded. Copying first
    // also allows values to point into this program's own array. A count of 0 is valid and leaves
    // values_ null.
    float* copy = nullptr;
    if (count > 0) {
        copy = static_cast<float*>(std::malloc((size_t)count * sizeof(float)));
        if (!copy)
            return false;
        std::memcpy(copy, values, (size_t)count * sizeof(float));
    }
    if (!name_.assign(name)) {
        std::free(copy);
        return false;
    }
    std::free(values_);
    values_ = copy;
    count_ = count;
    return true;
}

bool EffectProgram::setValue(int32_t index, float value)
{
    if (index < 0 || index >= count_)
        return false;
    values_[index] = value;
    return true;
}

// --- EffectBase

EffectBase::EffectBase() : AudioEffectX(nullptr, 0, 0), hostParameters_(0, 10)
{
    // Deletes the HostParameter objects with the table, but not the parameters they point to.
    hostParameters_.setOwnsItems(true);
}

// Programs first, then the texts and host parameters (members), then the registry with
// the parameters and their listeners, then the interface base with the editor (bases).
EffectBase::~EffectBase()
{
    delete[] programs_;
    programs_ = nullptr;
}

void EffectBase::setIdentity(const char* vendor, const char* product, VstInt32 uniqueID)
{
    vendor_.assign(vendor);
    product_.assign(product);
    setUniqueID(uniqueID);
}

bool EffectBase::createPrograms(VstInt32 count)
{
    // Earlier programs are discarded even if the new ones cannot be made. A count of 0 leaves none
    // and succeeds; a negative count leaves none and returns false.
    delete[] programs_;
    programs_ = count > 0 ? new (std::nothrow) EffectProgram[count] : nullptr;
    numPrograms = programs_ ? count : 0;
    cEffect.numPrograms = numPrograms;
    return programs_ || count == 0;
}

bool EffectBase::defineProgram(VstInt32 k, const char* name, const float* values, int32_t count)
{
    EffectProgram* p = program(k);
    return p && p->define(name, values, count);
}

bool EffectBase::addParameter(const char* name, const char* label, EffectParameter* parameter,
                              const char* identifier)
{
    // A null entry keeps the indexes of later parameters when the object cannot be made.
    const int32_t before = hostParameters_.count();
    const bool added = hostParameters_.add(new (std::nothrow) HostParameter(name, label, parameter)) > before;
    // Counting only stored entries keeps numParams equal to hostParameterCount(). The registration
    // below is evaluated before added, so the registry receives the parameter even when the host
    // table could not store its entry.
    if (added) {
        ++numParams;
        cEffect.numParams = numParams;
    }
    // Registered even without identifier, so that the registry owns every parameter.
    return registerParameter(parameter, identifier) && added;
}

HostParameter* EffectBase::hostParameter(VstInt32 index) const
{
    return static_cast<HostParameter*>(hostParameters_.at(index));
}

EffectProgram* EffectBase::program(VstInt32 index) const
{
    // numPrograms is the only bound on the array, so it must change together with programs_.
    return programs_ && index >= 0 && index < numPrograms ? &programs_[index] : nullptr;
}

void EffectBase::setParameter(VstInt32 index, float value)
{
    // The program is updated first, so a listener called from setNormalized that looks at the
    // current program already finds the new value.
    if (EffectProgram* current = currentProgram())
        current->setValue(index, value);
    if (HostParameter* host = hostParameter(index))
        if (EffectParameter* parameter = host->parameter())
            parameter->setNormalized(value);
}

float EffectBase::getParameter(VstInt32 index)
{
    const HostParameter* host = hostParameter(index);
    return host && host->parameter() ? host->parameter()->normalized() : 0.0f;
}

void EffectBase::getParameterName(VstInt32 index, char* text)
{
    // An unknown index leaves the host's buffer untouched.
    if (const HostParameter* host = hostParameter(index))
        shell::copyText(text, host->name().text(), kParameterTextChars);
}

void EffectBase::getParameterLabel(VstInt32 index, char* text)
{
    if (const HostParameter* host = hostParameter(index))
        shell::copyText(text, host->label().text(), kParameterTextChars);
}

void EffectBase::getParameterDisplay(VstInt32 index, char* text)
{
    if (const HostParameter* host = hostParameter(index))
        host->display(text);
}

bool EffectBase::string2parameter(VstInt32 index, char* text)
{
    HostParameter* host = hostParameter(index);
    if (!host)
        return false;
    // Without text the call changes nothing and only reports that the index exists.
    if (!text)
        return true;
    host->parse(text);
    // The value is read back after clamping: with a range of 0 to 10, the text "12" stores 1.0.
    // Text that is not a number stores the parameter's unchanged value.
    if (parsedValue_ == ParsedValue::kStoreInProgram)
        if (EffectProgram* current = currentProgram())
            current->setValue(index, host->parameter() ? host->parameter()->normalized() : 0.0f);
    return true;
}

void EffectBase::setProgram(VstInt32 p)
{
    // curProgram must change before the loop, because setParameter writes into the current
    // program; otherwise the new values would overwrite the program being left. An index without a
    // program is kept as well, and later edits then reach the parameters only.
    curProgram = p;
    const EffectProgram* selected = program(p);
    if (!selected)
        return;
    // The shorter side ends the loop: a program with 3 values on 5 parameters sets numbers 0 to 2
    // and leaves 3 and 4 alone.
    for (VstInt32 j = 0; j < hostParameterCount() && j < selected->count(); ++j)
        setParameter(j, selected->value(j));
}

void EffectBase::setProgramName(char* name)
{
    if (EffectProgram* current = currentProgram())
        current->name().assign(name);
}

void EffectBase::getProgramName(char* name)
{
    if (const EffectProgram* current = currentProgram())
        shell::copyText(name, current->name().text(), kVstMaxProgNameLen);
}

bool EffectBase::getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text)
{
    (void)category;
    const EffectProgram* indexed = program(index);
    if (!indexed)
        return false;
    shell::copyText(text, indexed->name().text(), kVstMaxProgNameLen);
    return true;
}

bool EffectBase::getEffectName(char* text)
{
    // The product text serves as effect name and as product string, each with its own length
    // limit.
    shell::copyText(text, product_.text(), kVstMaxEffectNameLen);
    return true;
}

bool EffectBase::getProductString(char* text)
{
    shell::copyText(text, product_.text(), kVstMaxProductStrLen);
    return true;
}

bool EffectBase::getVendorString(char* text)
{
    shell::copyText(text, vendor_.text(), kVstMaxVendorStrLen);
    return true;
}
