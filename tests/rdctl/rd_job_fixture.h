// What the RD job tests share: a fresh virtual controller and job folder,
// an RD device as the settings' current one, a document, the message boxes
// shown, a runner, and the lines of a whole job or of one part of it.
#pragma once

#include "orvex/document/document.h"
#include "orvex/rdctl/rd_runner_base.h"
#include "orvex/settings/device.h"
#include "orvex/settings/setting.h"
#include "platform/message_box.h"
#include "platform/path_map.h"
#include "rdcam/job_format.h"
#include "rdcam/rdcam.h"
#include "rdcam/virtual_controller.h"
#include "shapecore/model/kelm_base.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

inline std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The lines a body writes into a job file part.rd of the folder.
inline std::vector<std::string> rdPartLines(const std::string& folder, const std::function<void()>& body)
{
    const std::string file = folder + "part.rd";
    EXPECT_EQ(RD_StrtWFile(file.c_str()), RD_OK);
    body();
    EXPECT_EQ(RD_wSetFileEnd(), RD_OK);
    std::vector<std::string> out;
    std::string error;
    EXPECT_TRUE(rdcam::checkJobFile(readAll(file), &out, &error)) << error;
    return out;
}

class RdJobTest : public ::testing::Test {
protected:
    // The job folder's name under the program folder, with its slash.
    explicit RdJobTest(std::string folder) : m_folder(std::move(folder)) {}

    void SetUp() override
    {
        CKKelmBase::initialize();
        rdcam::resetVirtualController();
        dir = platform::programFolder() + m_folder;
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        device = new CKDevice(52220000, L"rd");
        setting.addDevice(device);
        setting.setCurrentDevice(0);
        previous = platform::setMessageBoxHandler([this](const CString& text, UINT type) {
            boxes.push_back(platform::toUtf8(text.GetString()));
            return platform::defaultMessageBoxAnswer(type);
        });
    }
    void TearDown() override
    {
        platform::setMessageBoxHandler(std::move(previous));
        RD_Close();
        rdcam::resetVirtualController();
        CKKelmBase::cleanUp();
    }
    std::unique_ptr<CKRDLCrunnerbase> makeRunner()
    {
        auto r = std::make_unique<CKRDLCrunnerbase>(&doc, L"job", nullptr, &setting, nullptr);
        r->resetJobState();
        return r;
    }
    // The lines a body writes into a job file.
    std::vector<std::string> lines(const std::function<void()>& body) { return rdPartLines(dir, body); }
    // The lines of the whole job the runner writes (none when it wrote none).
    std::vector<std::string> build()
    {
        const std::string file = dir + "job.rd";
        std::filesystem::remove(file);
        auto runner = makeRunner();
        runner->run(0, 100, platform::fromUtf8(file).c_str());
        std::vector<std::string> out;
        if (std::filesystem::exists(file)) {
            EXPECT_TRUE(rdcam::checkJobFile(readAll(file), &out, nullptr));
        }
        return out;
    }

    CKSetting setting;
    CKDevice* device = nullptr;
    CKDoc doc;
    std::string dir;
    std::vector<std::string> boxes;
    platform::MessageBoxHandler previous;

private:
    std::string m_folder;
};
