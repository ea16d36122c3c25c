#include "tests/testutil.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace
{
// Every folder made by testdir, removed when the program ends normally. A death-test child that ends
// with exit runs this too: only the process that made a folder may remove it, or the child would take
// the parent's fixtures away.
struct Cleanup
{
    std::vector<std::string> dirs;
    pid_t owner = getpid();
    ~Cleanup()
    {
        if (getpid() != owner)
            return;
        std::error_code ec;
        for (const auto& d : dirs)
            std::filesystem::remove_all(d, ec);
    }
};
Cleanup cleanup;
}

std::string testdir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "krotest.XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    if (!made)
    {
        perror("mkdtemp");
        abort();
    }
    cleanup.dirs.push_back(made);
    return made;
}

std::string testfile(const std::string& dir, const std::string& name, const std::string& text)
{
    std::string path = dir + "/" + name;
    FILE* file = fopen(path.c_str(), "wb");
    if (!file || fwrite(text.data(), 1, text.size(), file) != text.size() || fclose(file) != 0)
    {
        perror(path.c_str());
        abort();
    }
    return path;
}

std::string readfile(const std::string& path)
{
    std::string text;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return text;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    fclose(file);
    return text;
}
