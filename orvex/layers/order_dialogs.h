// The models of the cutting-order dialogs: "Ordering Method" (the order
// type and its lengths, kept in the settings' CKOrderPara) and "Color
// order" (the document's cut layers arranged into the order in which their
// elements are cut). Their windows (ui/) only mirror these models.
#pragma once

#include "orvex/controls/list_ctrl_rows.h"
#include "platform/dialog_model.h"

class CKDoc;
class CKObList;
class CKSetting;

inline constexpr UINT IDD_ORDER_PARA = 226;
inline constexpr UINT IDD_ORDER_COLOR = 333;

class CKOrderParaModel : public platform::CDialogModel {
public:
    static constexpr int ID_BY_ROW = 1279;
    static constexpr int ID_BY_COLUMN = 1278;
    static constexpr int ID_CLOSEST = 1276;
    static constexpr int ID_ROW_HEIGHT = 1267;
    static constexpr int ID_COL_WIDTH = 1269;
    static constexpr int ID_RADIUS = 1273;
    static constexpr int ID_OPTIMIZE = 1324;
    static constexpr int ID_ALL = 1325;

    // The settings are not owned; they change only on OK.
    explicit CKOrderParaModel(CKSetting* setting);

    void doDataExchange(platform::CModelExchange& dx) override;

    int m_iOrderType = 0;
    double m_dRadius = 10.0;
    double m_dRowHeight = 10.0;
    double m_dColWidth = 10.0;
    int m_iOptimizePathStart = 0;
    int m_iAll = 0;

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onOK() override;

private:
    void enableFor(int orderType);

    CKSetting* m_pSetting;
};

// What the colour-order dialog asks of its view: the colour order applied
// now (Apply); the view takes the list object (not its entries).
class IKColorOrderView {
public:
    virtual ~IKColorOrderView() = default;
    virtual void applyColorOrder(CKObList* colours) = 0;
};

class CKOrderColorModel : public platform::CDialogModel {
public:
    static constexpr int ID_LIST = 1775;
    static constexpr int ID_TOP = 1813;
    static constexpr int ID_UP = 1812;
    static constexpr int ID_DOWN = 1779;
    static constexpr int ID_BOTTOM = 1780;
    static constexpr int ID_AUTO_SORT = 1789;
    static constexpr int ID_PARAMETERS = 1791;
    static constexpr int ID_APPLY = 1422;

    // None of them is owned; the view may be null (Apply then does nothing
    // but build the list).
    CKOrderColorModel(IKColorOrderView* view, CKDoc* doc, CKSetting* setting);
    ~CKOrderColorModel() override;

    CKListRows& list() { return m_List; }
    // The layers in the chosen order after OK; the caller takes the list
    // object (null before OK).
    CKObList* takeResult();

    // A row dragged onto another row's place (the list's begin-drag,
    // pointer moves and release in one); Apply becomes enabled.
    void dragRow(int from, int to);

protected:
    void onInitDialog() override;
    bool onClick(int id) override;
    void onSelect(int id, int index) override;
    void onOK() override;

private:
    void moveRow(int from, int to);
    void renumber();
    CKObList* buildResult();

    IKColorOrderView* m_pView;
    CKDoc* m_pDoc;
    CKSetting* m_pSetting;
    CKListRows m_List;
    CKObList* m_pResult = nullptr;
    int m_iAutoSort = 1;
};
