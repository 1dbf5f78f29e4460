// The running program as the windows below the shell reach it: its settings
// store and its message bus. The application object registers itself while
// it lives; the developers' tools and most tests run without one.
#pragma once

class CKMessage;
class CKMessagePublisher;
class CKSetting;
class CView;

class IKProgram {
public:
    virtual CKSetting* getSetting() const = 0;
    // Publishes a message on the program's bus (a message the bus does not
    // deliver is refused with a box).
    virtual bool publishMessage(CKMessage* message, CView* view, int value) = 0;
    // The bus itself, which the views subscribe to.
    virtual CKMessagePublisher* getMessageBus() = 0;

protected:
    ~IKProgram() = default;
};

// The registered program, or null.
IKProgram* getProgram();
// Registers the program (null: none).
void setProgram(IKProgram* program);
