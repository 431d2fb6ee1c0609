// Pictures that papers point at: GET /pictures/<width>x<height>/<name>.bmp
// answers a generated picture of that size (a colour taken from the name, a
// frame and a diagonal), so papers with many pictures need no files.
#include "sim/sim_module.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>

namespace sim::pictures {
namespace {

// Low byte first, as the BMP format wants: 24 becomes the bytes 18 00 in hex.
void put16(std::string &out, std::uint16_t v)
{
    out += char(v & 0xFF);
    out += char(v >> 8);
}

void put32(std::string &out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xFF);
}

// Builds an uncompressed 24-bit BMP in memory: a 14-byte file header, a 40-byte info header, then
// the rows. The result depends on the arguments alone, so the same path gives the same bytes on
// each request.
std::string bitmap(int width, int height, const std::string &name)
{
    // Unsigned arithmetic wraps on overflow, which keeps the hash well defined and the colour of a
    // name the same from run to run.
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : name)
        hash = (hash ^ c) * 16777619u;
    // Each channel ends up between 80 and 229, so the fill stays lighter than the lines drawn with
    // 40.
    const unsigned char r = 80 + hash % 150, g = 80 + (hash >> 8) % 150, b = 80 + (hash >> 16) % 150;
    // BMP rows are padded to a multiple of four bytes: width 5 needs 15 bytes, and (15 + 3) & ~3
    // gives 16.
    const int rowBytes = (width * 3 + 3) & ~3;
    const std::uint32_t imageBytes = std::uint32_t(rowBytes) * std::uint32_t(height);
    std::string out;
    out.reserve(54 + imageBytes);
    out += "BM";
    put32(out, 54 + imageBytes);
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    put32(out, std::uint32_t(width));
    // A positive height means the rows are stored bottom up, so y = 0 below is the lowest row on
    // screen and the diagonal rises from bottom left to top right.
    put32(out, std::uint32_t(height));
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);
    put32(out, imageBytes);
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (int y = 0; y < height; ++y) {
        std::string row(std::size_t(rowBytes), '\0');
        for (int x = 0; x < width; ++x) {
            const bool edge = x < 3 || y < 3 || x >= width - 3 || y >= height - 3;
            // Compares cross products to avoid division. For 100x100 the test is |x - y| * 100 <
            // 200, a line three pixels wide in each row. With sides up to 2000 the products stay
            // below 4,000,000 and fit an int.
            const bool diagonal = std::abs(x * height - y * width) < 2 * std::max(width, height);
            const unsigned char k = (edge || diagonal) ? 40 : 255;
            // Pixels are stored as blue, green, red.
            row[std::size_t(x) * 3 + 0] = char(edge || diagonal ? k : b);
            row[std::size_t(x) * 3 + 1] = char(edge || diagonal ? k : g);
            row[std::size_t(x) * 3 + 2] = char(edge || diagonal ? k : r);
        }
        out += row;
    }
    return out;
}

class PictureModule final : public SimModule {
public:
    void install(SimContext &ctx) override
    {
        // The route handler keeps `this` and uses this pointer, so the module and the context must
        // live until the servers have stopped handling requests.
        m_ctx = &ctx;
        ctx.addRoute(kBothListeners, "GET", prefixPath("/pictures/"),
                     [this](const httplib::Request &req, httplib::Response &res) { serve(req, res); });
    }

private:
    void serve(const httplib::Request &req, httplib::Response &res)
    {
        static const std::regex shape(R"(^/pictures/(\d{1,4})x(\d{1,4})/([A-Za-z0-9_.-]{1,64})\.bmp$)");
        std::smatch m;
        // Recorded before the fault and the path checks, so requests that end in a fault or a 404
        // show up among the calls as well.
        m_ctx->recorder().record({"pictures", "GET", {req.path}});
        // Fault kinds that applyConnectionFault() leaves to the handler have no special treatment
        // here: the picture is served as usual.
        if (const auto fault = m_ctx->faults().take("pictures"); fault && m_ctx->applyConnectionFault(*fault, req, res))
            return;
        if (!std::regex_match(req.path, m, shape)) {
            res.status = 404;
            return;
        }
        // The pattern allows at most four digits, so stoi cannot overflow; the range check then
        // turns 0 and anything above 2000 into a 404.
        const int w = std::stoi(m[1]), h = std::stoi(m[2]);
        if (w < 1 || h < 1 || w > 2000 || h > 2000) {
            res.status = 404;
            return;
        }
        res.set_content(bitmap(w, h, m[3]), "image/bmp");
    }

    SimContext *m_ctx = nullptr;
};

}  // namespace
}  // namespace sim::pictures

SIM_REGISTER_MODULE(pictures, sim::pictures::PictureModule)
