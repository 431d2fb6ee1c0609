// Stands in for a program that tavlo starts: records the name it was
// started by and its arguments, NUL-separated, into
// $TAVLO_RECORD_DIR/<name>.<pid>.args (written under a temporary name and
// renamed, so a reader never sees half of it), then stays alive for
// $TAVLO_RECORD_SLEEP_MS milliseconds.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char **argv)
{
    const char *dir = std::getenv("TAVLO_RECORD_DIR");
    if (dir && *dir) {
        std::string name = argv[0];
        const auto slash = name.rfind('/');
        if (slash != std::string::npos)
            name = name.substr(slash + 1);
        const std::string path = std::string(dir) + "/" + name + "." + std::to_string(getpid()) + ".args";
        const std::string tmp = path + ".tmp";
        if (FILE *f = std::fopen(tmp.c_str(), "wb")) {
            for (int i = 0; i < argc; ++i) {
                std::fputs(argv[i], f);
                std::fputc('\0', f);
            }
            std::fclose(f);
            std::rename(tmp.c_str(), path.c_str());
        }
    }
    if (const char *ms = std::getenv("TAVLO_RECORD_SLEEP_MS"))
        usleep(useconds_t(std::atoi(ms)) * 1000u);
    return 0;
}
