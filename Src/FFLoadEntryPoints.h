// The binding table of the media libraries: one function pointer per entry point, typed from the
// libraries' own headers (decltype(&::name)) and resolved at run time by the loader. Nothing in the
// project links the media libraries, so a direct call of a library function is a link error; the
// engine calls av::name(...) instead. Static inline helpers of the headers (av_q2d, av_make_q, ...)
// need no binding.
//
// To add an entry point, add one X(name) line to its library's list; the loader binds it and
// clears it on unload. The avCore row binds from libavutil (the two were merged).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavdevice/avdevice.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libavutil/cpu.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/fifo.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libavutil/time.h>
#include <libavutil/timecode.h>
#include <libavutil/tx.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}
#include <cstdio>
#include <cstdlib>
#include <cstring>

// clang-format off
#define VIDORRA_AVCODEC_ENTRIES(X) \
    X(avcodec_version) X(avcodec_configuration) \
    X(av_codec_iterate) X(av_codec_is_encoder) X(av_codec_is_decoder) \
    X(avcodec_find_decoder) X(avcodec_find_decoder_by_name) \
    X(avcodec_find_encoder) X(avcodec_find_encoder_by_name) \
    X(avcodec_get_name) X(avcodec_get_type) X(avcodec_get_class) X(avcodec_get_subtitle_rect_class) \
    X(avcodec_descriptor_get) X(avcodec_descriptor_get_by_name) X(avcodec_descriptor_next) \
    X(avcodec_profile_name) X(av_get_profile_name) \
    X(avcodec_alloc_context3) X(avcodec_free_context) X(avcodec_open2) X(avcodec_close) \
    X(avcodec_parameters_alloc) X(avcodec_parameters_free) X(avcodec_parameters_copy) \
    X(avcodec_parameters_from_context) X(avcodec_parameters_to_context) \
    X(avcodec_send_packet) X(avcodec_receive_frame) X(avcodec_send_frame) X(avcodec_receive_packet) \
    X(avcodec_decode_subtitle2) X(avcodec_encode_subtitle) X(avsubtitle_free) \
    X(avcodec_flush_buffers) X(avcodec_string) X(avcodec_align_dimensions2) \
    X(avcodec_default_get_buffer2) X(avcodec_find_best_pix_fmt_of_list) \
    X(av_get_bits_per_sample) X(av_get_exact_bits_per_sample) X(av_get_audio_frame_duration) \
    X(av_get_audio_frame_duration2) X(av_get_pcm_codec) \
    X(av_packet_alloc) X(av_packet_free) X(av_packet_ref) X(av_packet_unref) X(av_packet_move_ref) \
    X(av_packet_clone) X(av_packet_copy_props) X(av_packet_rescale_ts) X(av_new_packet) \
    X(av_packet_make_refcounted) X(av_packet_make_writable) X(av_packet_get_side_data) \
    X(av_packet_new_side_data) X(av_packet_side_data_name) X(av_grow_packet) X(av_shrink_packet) \
    X(av_bsf_get_by_name) X(av_bsf_iterate) X(av_bsf_alloc) X(av_bsf_init) X(av_bsf_send_packet) \
    X(av_bsf_receive_packet) X(av_bsf_flush) X(av_bsf_free) X(av_bsf_list_parse_str) \
    X(av_bsf_get_null_filter) X(av_bsf_get_class) \
    X(av_parser_init) X(av_parser_parse2) X(av_parser_close) \
    X(av_fast_padded_malloc) X(av_fast_padded_mallocz)

// Each name in a VARIABLES list is declared in av as a plain const char* holding the address of
// the exported object, not as a typed function pointer, so it must stay out of the ENTRIES lists;
// adding the codec library's version string here makes it readable through av::av_codec_ffversion
// once the avCodec row is loaded.
#define VIDORRA_AVCODEC_VARIABLES(X) X(av_codec_ffversion)

// These names resolve against the file the avCore row loads. Per the merge note above, that is
// libavutil, so the list holds sample-format, channel-layout, image and parsing helpers. A name
// must appear in only one list across all libraries, because each X(name) expands to a definition
// of av::name and a second one fails to compile.
#define VIDORRA_AVCORE_ENTRIES(X) \
    X(av_get_bytes_per_sample) X(av_get_sample_fmt) X(av_get_sample_fmt_name) \
    X(av_get_sample_fmt_string) X(av_get_packed_sample_fmt) X(av_get_planar_sample_fmt) \
    X(av_sample_fmt_is_planar) X(av_samples_get_buffer_size) X(av_samples_alloc) \
    X(av_samples_alloc_array_and_samples) X(av_samples_fill_arrays) X(av_samples_copy) \
    X(av_samples_set_silence) \
    X(av_channel_layout_default) X(av_channel_layout_uninit) X(av_channel_layout_copy) \
    X(av_channel_layout_compare) X(av_channel_layout_describe) X(av_channel_layout_from_mask) \
    X(av_channel_layout_from_string) X(av_channel_layout_check) X(av_channel_layout_channel_from_index) \
    X(av_channel_name) \
    X(av_image_copy) X(av_image_alloc) X(av_image_fill_arrays) X(av_image_get_buffer_size) \
    X(av_image_fill_linesizes) X(av_image_fill_pointers) X(av_image_copy_plane) \
    X(av_image_copy_to_buffer) X(av_image_check_size) X(av_image_check_sar) X(av_image_fill_black) \
    X(av_parse_video_rate) X(av_parse_video_size) X(av_parse_ratio) X(av_parse_color) X(av_parse_time)

// This list is kept apart from the required one so the loader can bind it with the optional flag
// instead of failing the load. Like every entry it starts as nullptr, so a caller should test
// av::av_get_channel_layout_nb_channels before calling it.
#define VIDORRA_AVCORE_OPTIONAL_ENTRIES(X) X(av_get_channel_layout_nb_channels)

// The avDevice row belongs to none of DecoderLibraries, PlayerLibraries or EncoderLibraries, so
// these two pointers are bound only when avDevice itself or AllLibraries is loaded. Code reached
// through the other sets must not call them.
#define VIDORRA_AVDEVICE_ENTRIES(X) X(avdevice_version) X(avdevice_register_all)

// This list covers graph building, feeding frames through the buffer source and reading them from
// the buffer sink. The av_buffersink_get_* getters report the sink's output width, height, format,
// time base, sample rate and layout, which are known only after av::avfilter_graph_config has
// configured the graph.
#define VIDORRA_AVFILTER_ENTRIES(X) \
    X(avfilter_version) X(avfilter_configuration) \
    X(avfilter_get_by_name) X(av_filter_iterate) X(avfilter_get_class) \
    X(avfilter_graph_alloc) X(avfilter_graph_free) X(avfilter_graph_create_filter) \
    X(avfilter_graph_alloc_filter) X(avfilter_graph_get_filter) X(avfilter_init_str) X(avfilter_init_dict) \
    X(avfilter_graph_parse_ptr) X(avfilter_graph_parse2) X(avfilter_graph_config) \
    X(avfilter_graph_send_command) X(avfilter_graph_dump) X(avfilter_graph_request_oldest) \
    X(avfilter_link) X(avfilter_free) X(avfilter_process_command) \
    X(avfilter_inout_alloc) X(avfilter_inout_free) \
    X(avfilter_pad_get_name) X(avfilter_pad_get_type) X(avfilter_filter_pad_count) \
    X(av_buffersrc_add_frame_flags) X(av_buffersrc_add_frame) X(av_buffersrc_write_frame) \
    X(av_buffersrc_parameters_alloc) X(av_buffersrc_parameters_set) X(av_buffersrc_close) \
    X(av_buffersrc_get_nb_failed_requests) \
    X(av_buffersink_get_frame) X(av_buffersink_get_frame_flags) X(av_buffersink_get_samples) \
    X(av_buffersink_set_frame_size) X(av_buffersink_get_type) X(av_buffersink_get_w) \
    X(av_buffersink_get_h) X(av_buffersink_get_format) X(av_buffersink_get_time_base) \
    X(av_buffersink_get_sample_aspect_ratio) X(av_buffersink_get_frame_rate) \
    X(av_buffersink_get_sample_rate) X(av_buffersink_get_ch_layout) X(av_buffersink_get_channels)

// These are the format-level calls, including the avio layer. av::avformat_open_input and
// av::av_read_frame are the blocking steps during which a worker registers with the interrupt
// registry. A context opened here reaches that registry through its AVIOInterruptCB.
#define VIDORRA_AVFORMAT_ENTRIES(X) \
    X(avformat_version) X(avformat_configuration) X(avformat_get_class) \
    X(av_demuxer_iterate) X(av_muxer_iterate) X(av_find_input_format) X(av_guess_format) \
    X(av_guess_codec) X(av_guess_frame_rate) X(av_guess_sample_aspect_ratio) \
    X(av_probe_input_format) X(av_probe_input_format2) X(av_probe_input_buffer2) \
    X(avformat_alloc_context) X(avformat_free_context) X(avformat_alloc_output_context2) \
    X(avformat_open_input) X(avformat_find_stream_info) X(av_find_best_stream) X(av_read_frame) \
    X(av_read_play) X(av_read_pause) X(av_seek_frame) X(avformat_seek_file) X(avformat_flush) \
    X(av_stream_get_side_data) X(av_stream_new_side_data) \
    X(avformat_close_input) X(avformat_new_stream) X(av_new_program) X(av_find_program_from_stream) \
    X(av_program_add_stream_index) X(avformat_match_stream_specifier) X(avformat_query_codec) \
    X(avformat_write_header) X(avformat_init_output) X(av_write_frame) X(av_interleaved_write_frame) \
    X(av_write_trailer) X(av_filename_number_test) X(av_get_frame_filename) X(av_sdp_create) \
    X(av_codec_get_id) X(av_codec_get_tag) X(av_codec_get_tag2) \
    X(avformat_get_riff_video_tags) X(avformat_get_riff_audio_tags) \
    X(avformat_get_mov_video_tags) X(avformat_get_mov_audio_tags) \
    X(av_dump_format) X(av_pkt_dump_log2) X(av_hex_dump_log) X(av_url_split) X(av_match_ext) \
    X(avformat_network_init) X(avformat_network_deinit) \
    X(avio_open) X(avio_open2) X(avio_close) X(avio_closep) X(avio_alloc_context) \
    X(avio_context_free) X(avio_read) X(avio_read_partial) X(avio_write) X(avio_flush) X(avio_seek) \
    X(avio_skip) X(avio_size) X(avio_feof) X(avio_w8) X(avio_wl32) X(avio_wb32) X(avio_r8) \
    X(avio_printf) X(avio_put_str) X(avio_check) X(avio_find_protocol_name) X(avio_enum_protocols) \
    X(avio_open_dyn_buf) X(avio_close_dyn_buf) X(avio_get_dyn_buf) \
    X(av_stream_get_codec_timebase)

// This is the version text exported by the format library. It is readable only while the avFormat
// row is loaded; after unload the pointer is cleared again.
#define VIDORRA_AVFORMAT_VARIABLES(X) X(av_format_ffversion)

// This is the largest table: memory, FIFOs, rational and timestamp math, options, dictionaries,
// logging, strings, pixel formats, frames, buffers, time, CPU, transforms and timecodes. Memory
// the libraries hand out with av_malloc or av_strdup must be released through av::av_free or
// av::av_freep from this table, since nothing links the library directly. A pointer here is
// nullptr until the avUtil row binds it.
#define VIDORRA_AVUTIL_ENTRIES(X) \
    X(avutil_version) X(avutil_configuration) X(av_version_info) \
    X(av_malloc) X(av_mallocz) X(av_calloc) X(av_malloc_array) X(av_realloc) X(av_realloc_array) \
    X(av_free) X(av_freep) X(av_strdup) X(av_strndup) X(av_memdup) X(av_fast_malloc) \
    X(av_fast_mallocz) X(av_fast_realloc) \
    X(av_fifo_alloc2) X(av_fifo_freep2) X(av_fifo_write) X(av_fifo_read) X(av_fifo_peek) \
    X(av_fifo_can_read) X(av_fifo_can_write) X(av_fifo_grow2) X(av_fifo_drain2) X(av_fifo_reset2) \
    X(av_audio_fifo_alloc) X(av_audio_fifo_free) X(av_audio_fifo_write) X(av_audio_fifo_read) \
    X(av_audio_fifo_peek) X(av_audio_fifo_size) X(av_audio_fifo_space) X(av_audio_fifo_drain) \
    X(av_audio_fifo_realloc) X(av_audio_fifo_reset) \
    X(av_compare_ts) X(av_compare_mod) X(av_gcd) X(av_reduce) X(av_rescale) X(av_rescale_rnd) \
    X(av_rescale_q) X(av_rescale_q_rnd) X(av_rescale_delta) X(av_add_stable) \
    X(av_find_nearest_q_idx) X(av_d2q) X(av_mul_q) X(av_div_q) X(av_add_q) X(av_sub_q) X(av_nearer_q) \
    X(av_opt_find) X(av_opt_find2) X(av_opt_next) X(av_opt_child_next) X(av_opt_child_class_iterate) \
    X(av_opt_set) X(av_opt_set_int) X(av_opt_set_double) X(av_opt_set_q) X(av_opt_set_bin) \
    X(av_opt_set_image_size) X(av_opt_set_pixel_fmt) X(av_opt_set_sample_fmt) \
    X(av_opt_set_video_rate) X(av_opt_set_chlayout) X(av_opt_set_dict) X(av_opt_set_dict2) \
    X(av_opt_get) X(av_opt_get_int) X(av_opt_get_double) X(av_opt_get_q) X(av_opt_set_defaults) \
    X(av_opt_free) X(av_opt_copy) X(av_opt_show2) X(av_opt_is_set_to_default) X(av_opt_eval_flags) \
    X(av_opt_eval_int) X(av_opt_eval_double) X(av_opt_eval_q) X(av_opt_get_dict_val) X(av_opt_set_dict_val) \
    X(av_dict_get) X(av_dict_set) X(av_dict_set_int) X(av_dict_copy) X(av_dict_free) \
    X(av_dict_count) X(av_dict_parse_string) X(av_dict_get_string) \
    X(av_log) X(av_vlog) X(av_log_default_callback) X(av_log_get_level) X(av_log_set_level) \
    X(av_log_set_callback) X(av_log_set_flags) X(av_log_get_flags) X(av_default_item_name) \
    X(av_log_format_line2) \
    X(av_escape) X(av_strlcpy) X(av_strlcat) X(av_strstart) X(av_stristart) X(av_stristr) X(av_strerror) \
    X(av_get_token) X(av_match_name) X(av_strcasecmp) X(av_strncasecmp) X(av_small_strptime) \
    X(av_get_pix_fmt) X(av_get_pix_fmt_name) X(av_pix_fmt_desc_get) X(av_pix_fmt_desc_next) \
    X(av_pix_fmt_desc_get_id) X(av_get_bits_per_pixel) X(av_get_padded_bits_per_pixel) \
    X(av_pix_fmt_count_planes) X(av_find_best_pix_fmt_of_2) X(av_get_pix_fmt_loss) \
    X(av_pix_fmt_get_chroma_sub_sample) X(av_get_pix_fmt_string) X(av_pix_fmt_swap_endianness) \
    X(av_frame_alloc) X(av_frame_free) X(av_frame_ref) X(av_frame_unref) X(av_frame_move_ref) \
    X(av_frame_clone) X(av_frame_get_buffer) X(av_frame_make_writable) X(av_frame_is_writable) \
    X(av_frame_copy) X(av_frame_copy_props) X(av_frame_get_side_data) X(av_frame_new_side_data) \
    X(av_frame_remove_side_data) X(av_frame_get_plane_buffer) \
    X(av_buffer_alloc) X(av_buffer_allocz) X(av_buffer_ref) X(av_buffer_unref) X(av_buffer_create) \
    X(av_buffer_default_free) X(av_buffer_make_writable) X(av_buffer_is_writable) \
    X(av_gettime) X(av_gettime_relative) X(av_usleep) \
    X(av_get_picture_type_char) X(av_get_media_type_string) X(av_cpu_count) X(av_get_cpu_flags) \
    X(av_tx_init) X(av_tx_uninit) \
    X(av_timecode_make_string) X(av_timecode_init) X(av_timecode_init_from_string)

// This is the version text exported by the utility library. It is declared as const char* like
// every entry of a VARIABLES list.
#define VIDORRA_AVUTIL_VARIABLES(X) X(av_util_ffversion)

// The scaling entries are part of DecoderLibraries, so a decoder can convert pixel formats once
// loaded. Both the context-based call av::sws_scale and the frame-based call av::sws_scale_frame
// are bound, and either may be used.
#define VIDORRA_SWSCALE_ENTRIES(X) \
    X(swscale_version) X(swscale_configuration) X(sws_get_class) \
    X(sws_getContext) X(sws_getCachedContext) X(sws_scale) X(sws_freeContext) \
    X(sws_alloc_context) X(sws_init_context) X(sws_isSupportedInput) X(sws_isSupportedOutput) \
    X(sws_scale_frame) X(sws_setColorspaceDetails) X(sws_getColorspaceDetails) X(sws_getCoefficients)

// The resampling row is in DecoderLibraries, PlayerLibraries and EncoderLibraries.
// av::swr_alloc_set_opts2 takes AVChannelLayout pointers, matching the av_channel_layout_* helpers
// bound in the avCore list.
#define VIDORRA_SWRESAMPLE_ENTRIES(X) \
    X(swresample_version) X(swresample_configuration) X(swr_get_class) \
    X(swr_alloc) X(swr_alloc_set_opts2) X(swr_init) X(swr_is_initialized) X(swr_free) X(swr_close) \
    X(swr_convert) X(swr_convert_frame) X(swr_config_frame) X(swr_set_compensation) \
    X(swr_get_delay) X(swr_get_out_samples) X(swr_next_pts) X(swr_inject_silence) X(swr_drop_output) \
    X(swr_set_channel_mapping) X(swr_set_matrix)

// This is the version text exported by the resampling library. It stays nullptr until the
// swResample row is loaded.
#define VIDORRA_SWRESAMPLE_VARIABLES(X) X(swr_ffversion)

// The platform's C run-time library (formatting and file functions).
#define VIDORRA_MYUTIL_ENTRIES(X) \
    X(fclose) X(fopen) X(fprintf) X(fread) X(fseek) X(ftell) X(fwrite) X(snprintf) X(strtod) \
    X(strtok) X(strtol) X(vsprintf) X(vsnprintf)
// clang-format on

#define VIDORRA_NO_ENTRIES(X)

// Declares av::name with the exact type of the library function.
#define VIDORRA_DECLARE_ENTRY(name) inline decltype(&::name) name = nullptr;
// Exported data: the address of the object, typed as text (the version strings).
#define VIDORRA_DECLARE_VARIABLE(name) inline const char* name = nullptr;

namespace av {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
VIDORRA_AVCODEC_ENTRIES(VIDORRA_DECLARE_ENTRY)
VIDORRA_AVCORE_ENTRIES(VIDORRA_DECLARE_ENTRY)
VIDORRA_AVCORE_OPTIONAL_ENTRIES(VIDORRA_DECLARE_ENTRY)
VIDORRA_AVDEVICE_ENTRIES(VIDORRA_DECLARE_ENTRY)
VIDORRA_AVFILTER_ENTRIES(VIDORRA_DECLARE_ENTRY)
VIDORRA_AVFORMAT_ENTRIES(VIDORRA_DECLARE_ENTRY)
VIDORRA_AVUTIL_ENTRIES(VIDORRA_DECLARE_ENTRY)
VIDORRA_SWSCALE_ENTRIES(VIDORRA_DECLARE_ENTRY)
VIDORRA_SWRESAMPLE_ENTRIES(VIDORRA_DECLARE_ENTRY)
VIDORRA_MYUTIL_ENTRIES(VIDORRA_DECLARE_ENTRY)
VIDORRA_AVCODEC_VARIABLES(VIDORRA_DECLARE_VARIABLE)
VIDORRA_AVFORMAT_VARIABLES(VIDORRA_DECLARE_VARIABLE)
VIDORRA_AVUTIL_VARIABLES(VIDORRA_DECLARE_VARIABLE)
VIDORRA_SWRESAMPLE_VARIABLES(VIDORRA_DECLARE_VARIABLE)
#pragma GCC diagnostic pop
}  // namespace av
