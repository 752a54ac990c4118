// The machine's and the current user's registry as this test process alone
// sees them: two fresh keys stand in for HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER while the object lives, so that what a test writes or
// locks there is no other test's (the tests of one prefix run side by
// side).  Under Wine every write to the real machine's key succeeds; a
// key locked here refuses writes as the machine's key refuses a standard
// user's.
#pragma once

#include <windows.h>
#include <sddl.h>

#include <string>
#include <vector>

class RegistryStandIn {
public:
    RegistryStandIn() : root_("Software\\MirvakRegistryStandIn" + std::to_string(GetCurrentProcessId()))
    {
        DeleteTree(HKEY_CURRENT_USER, root_);
        RegCreateKeyExA(HKEY_CURRENT_USER, (root_ + "\\Machine").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &machine_, nullptr);
        RegCreateKeyExA(HKEY_CURRENT_USER, (root_ + "\\User").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &user_, nullptr);
        ready_ = machine_ && user_ && RegOverridePredefKey(HKEY_LOCAL_MACHINE, machine_) == ERROR_SUCCESS &&
                 RegOverridePredefKey(HKEY_CURRENT_USER, user_) == ERROR_SUCCESS;
    }
    ~RegistryStandIn()
    {
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        for (const std::string &path : locked_)
            SetAccess(machine_, path, "D:P(A;;KA;;;WD)");
        if (machine_)
            RegCloseKey(machine_);
        if (user_)
            RegCloseKey(user_);
        DeleteTree(HKEY_CURRENT_USER, root_);
    }
    RegistryStandIn(const RegistryStandIn &) = delete;
    RegistryStandIn &operator=(const RegistryStandIn &) = delete;

    bool ready() const { return ready_; }

    // Creates the key under the machine's stand-in and lets everyone only
    // read it (and change its access back); true when both were done.
    bool LockMachineKey(const char *path)
    {
        HKEY k;
        if (RegCreateKeyExA(machine_, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) != ERROR_SUCCESS)
            return false;
        RegCloseKey(k);
        locked_.push_back(path);
        return SetAccess(machine_, path, "D:P(A;;KRWD;;;WD)");
    }

private:
    static void DeleteTree(HKEY parent, const std::string &path)
    {
        HKEY k;
        if (RegOpenKeyExA(parent, path.c_str(), 0, KEY_ALL_ACCESS, &k) == ERROR_SUCCESS) {
            std::vector<std::string> below;
            char name[256];
            for (DWORD i = 0; RegEnumKeyA(k, i, name, sizeof(name)) == ERROR_SUCCESS; i++)
                below.push_back(name);
            for (const std::string &b : below)
                DeleteTree(k, b);
            RegCloseKey(k);
        }
        RegDeleteKeyA(parent, path.c_str());
    }

    // The access of a key, in the system's text form of a security
    // descriptor.
    static bool SetAccess(HKEY parent, const std::string &path, const char *sddl)
    {
        PSECURITY_DESCRIPTOR sd = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &sd, nullptr))
            return false;
        HKEY k;
        bool set = RegOpenKeyExA(parent, path.c_str(), 0, WRITE_DAC, &k) == ERROR_SUCCESS;
        if (set) {
            set = RegSetKeySecurity(k, DACL_SECURITY_INFORMATION, sd) == ERROR_SUCCESS;
            RegCloseKey(k);
        }
        LocalFree(sd);
        return set;
    }

    std::string root_;
    HKEY machine_ = nullptr;
    HKEY user_ = nullptr;
    bool ready_ = false;
    std::vector<std::string> locked_;
};
