// What the settings pages' tests share: a fresh program folder per test, a
// device on the simulator, and one answerer for every box and dialog.
#pragma once

#include "machine_link_fixture.h"
#include "orvex/editing/input_dialogs.h"
#include "orvex/machine/new_device_dialog.h"
#include "orvex/settings/device.h"
#include "orvex/settings/password.h"
#include "orvex/settings/setting.h"
#include "platform/dialog_hook.h"
#include "platform/path_map.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

inline std::filesystem::path homeFolder()
{
    return std::filesystem::path(std::getenv("ORVEX_HOME"));
}

// Empties the program folder the tests share.
inline void clearHome()
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(homeFolder(), ec))
        std::filesystem::remove_all(entry.path(), ec);
}

inline std::vector<uint8_t> fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string hexOf(const uint8_t* bytes, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

// Answers every box and dialog while it lives and records the boxes: a
// question takes the next queued answer (then OK), file dialogs the path
// (Cancel without one), the password dialog the password (Cancel without
// one), the name dialog the name.
class Answers {
public:
    Answers()
    {
        m_previous = platform::setDialogHook([this](platform::DialogRequest& r) { return handle(r); });
    }
    ~Answers() { platform::setDialogHook(std::move(m_previous)); }
    Answers(const Answers&) = delete;
    Answers& operator=(const Answers&) = delete;

    std::deque<int> questions;
    CString path;
    CString password;
    bool havePassword = false;
    CString name;
    // The machine type a new device's question answers (0: as offered).
    int machineType = 0;
    std::vector<std::string> boxes;
    int fileDialogs = 0;
    int passwordDialogs = 0;
    // Answers any other nested dialog (cancelled when it leaves it open).
    std::function<void(platform::CDialogModel&)> nested;

private:
    platform::DialogAnswer handle(platform::DialogRequest& r)
    {
        platform::DialogAnswer out;
        switch (r.kind) {
        case platform::DialogKind::MessageBox:
            boxes.push_back(r.text.ToUtf8());
            out.result = IDOK;
            if ((r.type & MB_TYPEMASK) != MB_OK && !questions.empty()) {
                out.result = questions.front();
                questions.pop_front();
            }
            return out;
        case platform::DialogKind::FileOpen:
        case platform::DialogKind::FileSave:
            ++fileDialogs;
            if (!path.IsEmpty()) {
                out.result = IDOK;
                out.paths.push_back(path);
            }
            return out;
        case platform::DialogKind::Modal:
            if (auto* p = dynamic_cast<CKPassWord*>(r.model)) {
                ++passwordDialogs;
                if (havePassword) {
                    p->typeText(CKPassWord::ID_PASSWORD, password);
                    p->click(IDOK);
                }
            } else if (auto* input = dynamic_cast<CKInputStringModel*>(r.model)) {
                input->typeText(input->primaryEditId(), name);
                // A new device's machine type, picked from its list.
                if (auto* add = dynamic_cast<CKNewDeviceDlg*>(input); add != nullptr && machineType != 0) {
                    const auto& types = add->offeredTypes();
                    for (size_t i = 0; i < types.size(); ++i)
                        if (types[i].typeCode == machineType)
                            add->select(CKNewDeviceDlg::ID_TYPE, static_cast<int>(i));
                }
                input->click(IDOK);
            } else if (nested && r.model != nullptr) {
                nested(*r.model);
            }
            if (r.model != nullptr && r.model->getResult() == platform::CDialogModel::RESULT_OPEN)
                r.model->endDialog(IDCANCEL);
            out.result = r.model != nullptr ? r.model->getResult() : IDCANCEL;
            return out;
        default:
            return out;
        }
    }

    platform::DialogHook m_previous;
};

// The settings password "secret" in the program folder.
inline void setPassword()
{
    ASSERT_TRUE(CKPassWord::storePassword(CString(L"secret")));
}

inline std::string uspPath(const char* name)
{
    return (homeFolder() / name).string();
}

// A generic ARM device at 127.0.0.1 on the given port.
inline CKDevice* newSimDevice(int port, const wchar_t* name = L"A", int typeCode = CKDevice::DEFAULT_ARM_TYPE_CODE)
{
    auto* d = new CKDevice(typeCode, CString(name));
    d->getNetSetting()->m_iIpAddress = 0x7F000001;
    d->getNetSetting()->m_iPort = port;
    d->getNetSetting()->m_iTimeout = kLinkTimeoutMs;
    return d;
}
