// Motion-control steps: small machine actions an ARM controller performs at
// fixed points of a job. A motor step moves one or two axes, an output-bit
// step sets or clears one controller output with an optional pause, and a
// composite step runs other steps in order. The operator keeps a library
// of named steps (CKMotionCtrlManager); devices keep copies in their
// process lists.
//
// Text form (no blanks between tokens; booleans 0 or 1, integers "%d",
// doubles "%.3f"; names whole, however long, in the narrow code page
// between double quotes, a double quote or backslash in a name escaped as
// the text form escapes strings and a character outside the code page
// written as its escape):
//   CKMotionCtrl(m_iIndex=0,m_sName="...")                    the base record
//   CKMotionCtrlMotor(PRD=<base>,m_bChooseXZ=..,...,m_bLight=..)
//   CKMotionCtrlIO(PRD=<base>,m_iBits=..,...,m_bDelayBefore=..)
//   CKMotionCtrlComp(PRD=<base>,m_CtrlList=CKObList(e=..,e=..))
//   CKMotionCtrlManager(m_sourceList=CKObList(...))           the library
// A step's kind is its class: a kind number found in a text is not kept.
// Lists of steps keep steps only; anything else a list text names is
// dropped like an unknown class. A step list that fails to read fails the
// library's or the process lists' read (the steps before the failure kept).
#pragma once

#include "shapecore/model/class_factory.h"
#include "shapecore/model/element.h"
#include "shapecore/model/lists.h"

class CKMotionCtrl : public CKTextableObj {
public:
    static constexpr int TYPE_MOTOR = 1;
    static constexpr int TYPE_IO = 2;
    static constexpr int TYPE_COMP = 3;

    ~CKMotionCtrl() override = default;
    CKMotionCtrl& operator=(const CKMotionCtrl&) = delete;

    // A new independent step of the same kind and values; the caller owns it.
    virtual CKMotionCtrl* clone() const = 0;

    CString getName() const { return m_sName; }
    void setName(const CString& name) { m_sName = name; }
    int getMotionType() const { return m_iMotionType; }

    // The base record "CKMotionCtrl(m_iIndex=..,m_sName=\"..\")".
    void writeText(IKTextFeeder* f) override;
    // Reads the base record's properties from "(" to ")".
    int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) override;

    int m_iIndex = 0;
    CString m_sName;

protected:
    CKMotionCtrl(int type, const CString& name) : m_sName(name), m_iMotionType(type) {}
    CKMotionCtrl(const CKMotionCtrl&) = default;
    // "=" and a word after PRD: the word "CKMotionCtrl" is followed by the
    // base record, read into this step; any other word is consumed.
    int readPrd(const char* className, IKTextFeeder* f, char* tok, char* err, IKClassFactory* factory);
    // The shared reading loop of the kinds: "(", then properties up to ")",
    // each known one handed to readProperty with its index.
    template <class ReadProperty>
    int readProperties(const char* className, const char* names, IKTextFeeder* f, char* err,
                       ReadProperty readProperty);

private:
    int m_iMotionType;
};

class CKMotionCtrlMotor : public CKMotionCtrl {
public:
    CKMotionCtrlMotor();
    CKMotionCtrl* clone() const override;
    void writeText(IKTextFeeder* f) override;
    int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) override;

    bool m_bLight = false;
    bool m_bChooseXZ = false;
    bool m_bChooseX = true;
    bool m_bChooseYU = false;
    bool m_bChooseY = true;
    double m_dDistanceXZ = 10.0;  // mm
    double m_dDistanceYU = 10.0;  // mm
    UINT m_uiSpeed = 3000;        // mm/min
    UINT m_uiAccel = 3000;        // mm/s^2
};

class CKMotionCtrlIO : public CKMotionCtrl {
public:
    CKMotionCtrlIO();
    CKMotionCtrl* clone() const override;
    void writeText(IKTextFeeder* f) override;
    int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) override;

    int m_iBits = 0;
    bool m_bHighValue = true;
    bool m_bDelay = false;
    bool m_bDelayBefore = false;
    DWORD m_dwTimeMS = 1000;
};

class CKMotionCtrlComp : public CKMotionCtrl {
public:
    CKMotionCtrlComp();
    // A copy would share the children; clone makes independent ones.
    CKMotionCtrlComp(const CKMotionCtrlComp&) = delete;
    ~CKMotionCtrlComp() override = default;
    CKMotionCtrl* clone() const override;
    void writeText(IKTextFeeder* f) override;
    int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) override;

    CKObList m_CtrlList;  // owned children, run in order
};

// Creates the steps by class word; every other name goes to the geometry
// library's factory first.
class CKMotionCtrlClassFactory : public CKBaseClassFactory {
public:
    using IKClassFactory::create;
    void* create(const CString& name) override;
};

// Helpers for the owners of step lists.
namespace motionctrl {
// Deletes every entry that is not a step.
void keepStepsOnly(CKObList& list);
// Appends clones of the source's steps to the target.
void cloneSteps(const CKObList& source, CKObList& target);
// Deletes the list's steps, then reads a list text into it (from "("),
// keeping steps only; the list reader's result.
int readStepList(CKObList& list, IKTextFeeder* f, char* err, IKClassFactory* factory);
} // namespace motionctrl

class CKMotionCtrlManager : public IKTextable {
public:
    // An empty library with one default step of each kind as prototypes.
    CKMotionCtrlManager();
    CKMotionCtrlManager(const CKMotionCtrlManager&) = delete;
    CKMotionCtrlManager& operator=(const CKMotionCtrlManager&) = delete;
    ~CKMotionCtrlManager() override = default;

    CKObList& getSourceList() { return m_sourceList; }
    CKObList& getPrototypeList() { return m_prototypeList; }

    void writeText(IKTextFeeder* f) override;
    // Reads the whole text including the class word (-12 without a message
    // when it is another word); the library's steps are replaced.
    int fromText(IKTextFeeder* f, char* errorBuffer, IKClassFactory* factory) override;

private:
    CKObList m_sourceList;
    CKObList m_prototypeList;
};
