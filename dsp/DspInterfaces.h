/*
 * Abstract interfaces between the processor and the signal module. dsp is the module: as HLRDSP
 * implements it, init fills shared tables and calls instanceInit, which sets rate-dependent
 * constants, resets controls to their initial values and clears state, in that order. compute then
 * processes count frames from per-channel input arrays into per-channel output arrays. UIReal is
 * the visitor that buildUserInterface hands each control and its zone pointer to, and Meta
 * receives the module's key-value metadata.
 */
#pragma once

// The module interface the processor drives, the control visitor and the metadata sink.
// Virtual slot order is part of the contract: do not reorder.

struct Soundfile;

template <typename REAL>
class UIReal
{
public:
    virtual ~UIReal() = default;

    virtual void openTabBox (const char* label) = 0;
    virtual void openHorizontalBox (const char* label) = 0;
    virtual void openVerticalBox (const char* label) = 0;
    virtual void closeBox() = 0;

    virtual void addButton (const char* label, REAL* zone) = 0;
    virtual void addCheckButton (const char* label, REAL* zone) = 0;
    virtual void addVerticalSlider (const char* label, REAL* zone, REAL init, REAL min, REAL max, REAL step) = 0;
    virtual void addHorizontalSlider (const char* label, REAL* zone, REAL init, REAL min, REAL max, REAL step) = 0;
    virtual void addNumEntry (const char* label, REAL* zone, REAL init, REAL min, REAL max, REAL step) = 0;

    virtual void addHorizontalBargraph (const char* label, REAL* zone, REAL min, REAL max) = 0;
    virtual void addVerticalBargraph (const char* label, REAL* zone, REAL min, REAL max) = 0;

    virtual void addSoundfile (const char* label, const char* filename, Soundfile** sfZone) = 0;

    // The default ignores annotations; visitors that need them override it. HLRDSP calls it for a
    // zone before that zone's add call.
    virtual void declare (REAL* zone, const char* key, const char* value) { (void) zone; (void) key; (void) value; }

    // For UI this reports the size of float, 4 bytes on the usual platforms.
    virtual int sizeOfControlFloat() { return (int) sizeof (REAL); }
};

class UI : public UIReal<float>
{
public:
    ~UI() override = default;
};

class Meta
{
public:
    virtual ~Meta() = default;
    virtual void declare (const char* key, const char* value) = 0;
};

class dsp
{
public:
    virtual ~dsp() = default;

    virtual int getNumInputs() = 0;
    virtual int getNumOutputs() = 0;
    virtual void buildUserInterface (UI* ui) = 0;
    virtual int getSampleRate() = 0;
    virtual void init (int sampleRate) = 0;
    virtual void instanceInit (int sampleRate) = 0;
    virtual void instanceConstants (int sampleRate) = 0;
    virtual void instanceResetUserInterface() = 0;
    virtual void instanceClear() = 0;
    // HLRDSP implements this by copy construction, so the clone starts with the original's
    // controls and signal state.
    virtual dsp* clone() = 0;
    virtual void metadata (Meta* m) = 0;
    virtual void control() {}
    virtual void frame (float* inputs, float* outputs) { (void) inputs; (void) outputs; }
    virtual void compute (int count, float** inputs, float** outputs) = 0;
    // The timestamp is dropped and the call forwards to the plain compute.
    virtual void compute (double dateUsec, int count, float** inputs, float** outputs) { (void) dateUsec; compute (count, inputs, outputs); }
};
