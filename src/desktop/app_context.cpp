#include "desktop/app_context.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include <brotli/decode.h>

#include "config/product.hpp"
#include "desktop/embedded.hpp"

namespace copperleaf {
namespace {

constexpr auto* security_policy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; font-src 'self'; "
    "connect-src ipc:; object-src 'none'; base-uri 'none'; form-action 'none'; frame-src 'none'";

Result<std::string> decode_brotli(std::string_view stream) {
    const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
    const auto* input = reinterpret_cast<const std::uint8_t*>(stream.data());
    std::size_t input_left = stream.size();
    std::size_t no_buffer = 0;  // the output is taken from the decoder's own
    std::string decoded;
    auto state = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (state == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        state = BrotliDecoderDecompressStream(decoder.get(), &input_left, &input, &no_buffer, nullptr, nullptr);
        std::size_t size = 0;
        const auto* piece = BrotliDecoderTakeOutput(decoder.get(), &size);
        decoded.append(piece, piece + size);
    }
    if (state != BROTLI_DECODER_RESULT_SUCCESS) {
        return fail("内置页面已损坏");
    }
    return decoded;
}

Result<Page> unpack_page() {
    Page page{.start_path = "/index.html", .security_policy = security_policy};
    for (const auto& [path, media_type, stream] : {
             std::tuple{"/index.html", "text/html", embedded::index_html},
             {"/styles.css", "text/css", embedded::styles_css},
             {"/app.js", "text/javascript", embedded::app_js},
         }) {
        TRY_ASSIGN(auto content, decode_brotli(stream));
        page.assets.push_back({.path = path, .media_type = media_type, .content = std::move(content)});
    }
    return page;
}

}  // namespace

Result<AppContext> build_app_context() {
    TRY_ASSIGN(auto page, unpack_page());
    return AppContext{
        .identity = {.name = std::string(product::name),
                     .identifier = std::string(product::identifier),
                     .icon = embedded::icon_png},
        .main_window = {.title = "Copperleaf · 提示词归档",
                        .size = {.width = 1280, .height = 840},
                        .minimum_size = {.width = 980, .height = 660},
                        .background = {.red = 247, .green = 249, .blue = 252},
                        .page = std::move(page)},
        .update_public_key = product::update_public_key,
    };
}

}  // namespace copperleaf
