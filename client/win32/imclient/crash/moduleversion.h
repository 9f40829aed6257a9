// CModuleVersion: the file version of one module file, from its version
// resource.
#ifndef MODULEVERSION_H
#define MODULEVERSION_H

#include <windows.h>

#include <string>

class CModuleVersion {
public:
    explicit CModuleVersion(const wchar_t *path);
    // The fixed file-version record as read.
    const VS_FIXEDFILEINFO &Info() const { return m_info; }
    // "major.minor.build.revision"; empty when not valid.
    std::wstring Text() const;

private:
    VS_FIXEDFILEINFO m_info;
    bool m_valid;
};

#endif
