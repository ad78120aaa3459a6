// Base of the framework plug-ins. The plug-in's constructor fills three
// tables (host parameters, programs, identity); EffectBase answers the host
// from them. Its second base, the registry, finds parameters by identifier.
#pragma once

#include <cstdint>

#include "Collections.h"
#include "EffectParameter.h"
#include "TextString.h"
#include "shell/AudioEffect.h"

// Longest parameter name, label or display text handed to a host. Hosts assume
// 8; they pass larger buffers, and "%f" of a value below 10^7 fits.
constexpr int32_t kParameterTextChars = 15;

// A parameter as the host sees it: name, label and the "%f" text of its value.
// Does not own its parameter (the registry does).
class HostParameter : public BaseObject {
public:
    HostParameter(const char* name, const char* label, EffectParameter* parameter);
    ~HostParameter() override = default;
    // Leaves text untouched without a parameter; writes at most kParameterTextChars characters.
    virtual void display(char* text) const;
    // One number in the "%f" form sets the value in units (clamped); anything else changes nothing.
    virtual bool parse(const char* text);

    const TextString& name() const { return name_; }
    const TextString& label() const { return label_; }
    EffectParameter* parameter() const { return parameter_; }

private:
    TextString name_;
    TextString label_;
    EffectParameter* parameter_;
};

// Owns one reference to its parameter.
class RegistryEntry : public BaseObject {
public:
    RegistryEntry(EffectParameter* parameter, const char* identifier);
    ~RegistryEntry() override;

    EffectParameter* parameter() const { return parameter_; }
    const TextString& identifier() const { return identifier_; }

private:
    EffectParameter* parameter_;
    TextString identifier_;
};

class ParameterRegistry : public RefCounted {
public:
    // Takes over the caller's reference (released at once if the entry cannot be stored).
    // No duplicate test: a later entry under a taken identifier is never found. An entry
    // without identifier (null or empty) only keeps its parameter alive.
    bool registerParameter(EffectParameter* parameter, const char* identifier);
    // First registered match, case-sensitive; null when there is none.
    EffectParameter* findParameter(const char* identifier) const;
    // normalized() of that parameter, 0.0 when there is none.
    float valueOf(const char* identifier) const;

protected:
    ParameterRegistry();
    ~ParameterRegistry() override = default;

private:
    ObjectArray entries_;
};

// A named set of normalised values, one per host parameter in host order.
class EffectProgram {
public:
    EffectProgram() = default;
    ~EffectProgram();
    EffectProgram(const EffectProgram&) = delete;
    EffectProgram& operator=(const EffectProgram&) = delete;

    // Copies the name and count values; false (program unchanged) when storage fails.
    bool define(const char* name, const float* values, int32_t count);

    TextString& name() { return name_; }
    const TextString& name() const { return name_; }
    int32_t count() const { return count_; }
    // 0.0 outside the program.
    float value(int32_t index) const { return index >= 0 && index < count_ ? values_[index] : 0.0f; }
    // False outside the program.
    bool setValue(int32_t index, float value);

private:
    TextString name_;
    float* values_ = nullptr;
    int32_t count_ = 0;
};

class EffectBase : public AudioEffectX, public ParameterRegistry {
public:
    // No host callback (the entry point attaches it), no programs, no parameters.
    EffectBase();
    ~EffectBase() override;

    // What string2parameter does after the host text has been parsed; the plug-in chooses.
    enum class ParsedValue {
        kParameterOnly,  // the parameter alone changes
        kStoreInProgram, // and its normalised value is stored in the current program
    };

    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void getParameterName(VstInt32 index, char* text) override;
    void getParameterLabel(VstInt32 index, char* text) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    bool string2parameter(VstInt32 index, char* text) override;
    void setProgram(VstInt32 program) override;
    void setProgramName(char* name) override;
    // At most kVstMaxProgNameLen characters and the terminator, however long the name.
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    bool getEffectName(char* text) override;
    bool getProductString(char* text) override;
    bool getVendorString(char* text) override;

    int32_t hostParameterCount() const { return hostParameters_.count(); }
    // Null for an index outside the table.
    HostParameter* hostParameter(VstInt32 index) const;
    // Null for an index outside the programs.
    EffectProgram* program(VstInt32 index) const;
    // The current program when it exists, else null.
    EffectProgram* currentProgram() const { return program(curProgram); }

protected:
    void setIdentity(const char* vendor, const char* product, VstInt32 uniqueID);
    // Sets the program count in the object and the descriptor and makes that many empty
    // programs. On allocation failure there are no programs (count 0) and the result is false.
    bool createPrograms(VstInt32 count);
    // define() on program k; false when there is no such program or storage fails.
    bool defineProgram(VstInt32 k, const char* name, const float* values, int32_t count);
    // Appends host parameter number hostParameterCount(), adds one to the parameter count and
    // registers the parameter under the identifier, which may be null (the registry takes the
    // caller's reference either way).
    bool addParameter(const char* name, const char* label, EffectParameter* parameter, const char* identifier);

    void setParsedValue(ParsedValue mode) { parsedValue_ = mode; }

private:
    ObjectArray hostParameters_;
    TextString vendor_;
    TextString product_;
    EffectProgram* programs_ = nullptr;
    ParsedValue parsedValue_ = ParsedValue::kParameterOnly;
};
