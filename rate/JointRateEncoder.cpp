#include "rate/JointRateEncoder.h"

#include <algorithm>
#include <cmath>

#include "common/BandTable.h"
#include "rate/RateProfile.h"
#include "stream/ZarnFormat.h"

namespace zarn {

namespace {

// 6 / ln 2: the best step's square is 6λ / (weight · ln 2).
constexpr double kStepFactor = 8.656170245333781;

// The estimated cost of a band of `count` components holding `energy`,
// weighted by `weight`: off, all its error and level lost; or coded at the
// best step Δ, whose error is Δ²/12 a component and whose fields span
// about three standard deviations either side, at 2 bits a component at
// least.
double bandCost(double weight, double energy, double count, double lambda) {
    const double off = 2.0 * weight * energy;
    if (energy <= 0.0) return 0.0;
    const double step2 = kStepFactor * lambda / weight;
    const double bits = std::max(2.0, 0.5 * std::log2(36.0 * energy / count / step2));
    return std::min(off, count * (weight * step2 / 12.0 + lambda * bits));
}

// How much cheaper left/right must be estimated than mid/side to be chosen.
// The estimate leans to left/right: a side band left off loses its level
// only in part, since left and right keep the mid's, but it is charged as a
// band lost whole. On fourteen stereo recordings mid/side in every hop
// graded as well as the estimate's choice or better on all but one (0.05
// worse), by up to 0.46 on the widest; with this lean the estimate takes
// left/right only where one channel holds far less than the other.
constexpr double kMidSideLean = 1.3;

// The profile (cut-offs, segments, reservoir) each channel is coded with:
// mostly that of its share of the rate. A coupled pair's side mostly takes
// far fewer bits than its mid, so a narrow pair counts as 1.6 channels: on
// five stereo recordings a pair at 192 kbit/s graded 0.28 better with the
// profile of 120 than with that of 96 (which cuts at 6.4 kHz), at 256 0.05
// better in the mean with that of 160 than of 128, and at 320 and 384 the
// same. A wide pair, whose side is nearly as loud as its mid, takes nearly a
// channel's bits for it and counts as two: at 256 kbit/s the pairs whose side
// lay less than 7 dB under the mid graded 0.04 to 0.16 better so, and those
// more than 8 dB under 0.05 to 0.13 worse.
// From 144 kbit/s a channel on, a wide pair's two channels take the profile of
// their own (kWidePairProfile), unless the pair is dark.
const RateProfile& profileOf(unsigned kbitPerSecond, std::size_t channels, PairSound pair, bool inPair) {
    // Not down to the profile that cuts at 6.4 kHz, though: at 192 kbit/s
    // that lost up to 0.7 in grade on wide pairs.
    const bool two = pair.wide && kbitPerSecond / channels >= kRateProfiles[1].from;
    const double counted = channels >= 2 ? static_cast<double>(channels) - (two ? 0.0 : 0.4) : 1.0;
    const auto rate = static_cast<unsigned>(kbitPerSecond / counted);
    return two && inPair && !pair.dark && rate >= kWidePairProfile.from ? kWidePairProfile : rateProfile(rate);
}

// The side's energy against the mid's, in dB, above which a pair is taken
// to be wide and below which it is narrow again; between them it stays as
// it was, so that the profile changes seldom.
constexpr double kWideFromDb = -7.0;
constexpr double kNarrowBelowDb = -9.0;
// The pair's energy above 6.4 kHz against its whole, in dB, below which it
// is taken to be dark and from which it is bright again. A dark pair's high
// bands cost next to nothing in every Block, and segments leave their joins
// a little louder there than between them: a wide pair with hardly any
// sound up there (60 dB under the whole) graded 0.2 worse at 320 kbit/s
// and 0.5 worse at 384 in segments; those that gained lay 13 to 37 dB
// under.
constexpr double kDarkBelowDb = -47.0;
constexpr double kBrightFromDb = -45.0;
// Hops over which the pair's energies are averaged, about three seconds,
// and the hops heard before the pair's width is first judged.
constexpr double kWidthHops = 512.0;
constexpr double kFirstJudgedAfter = 86.0;

}  // namespace

JointRateEncoder::JointRateEncoder(std::size_t channels, unsigned kbitPerSecond, Choice choice, HeldOver heldOver)
    : channels_(channels),
      kbitPerSecond_(kbitPerSecond),
      choice_(choice),
      heldOver_(heldOver),
      control_(kbitPerSecond, profileOf(kbitPerSecond, channels, PairSound{}, true).reservoirFrames,
               static_cast<unsigned>(channels)) {
    // Each channel with the cut-offs of its share of the rate; a pair starts
    // out narrow, until its width is heard.
    for (std::size_t c = 0; c < channels_; ++c)
        channel_[c].emplace(profileOf(kbitPerSecond, channels, PairSound{}, inPair(c)),
                            RateChannel::Aim::whatTheDecoderLacks);
}

void JointRateEncoder::followWidth() {
    const SpectrumPart& lr = channel(first()).re();
    const SpectrumPart& li = channel(first()).im();
    const SpectrumPart& rr = channel(second()).re();
    const SpectrumPart& ri = channel(second()).im();
    double mid = 0.0, side = 0.0, high = 0.0;
    for (std::size_t band = 0; band < kBandCount; ++band) {
        double bandMid = 0.0, bandSide = 0.0;
        for (std::size_t bin = kBands.first[band]; bin < kBands.end[band]; ++bin) {
            const double mr = lr[bin] + rr[bin], mi = li[bin] + ri[bin];
            const double sr = lr[bin] - rr[bin], si = li[bin] - ri[bin];
            bandMid += mr * mr + mi * mi;
            bandSide += sr * sr + si * si;
        }
        // (L ± R)/2, as mid and side are coded.
        midBands_[band] = 0.25 * bandMid;
        sideBands_[band] = 0.25 * bandSide;
        mid += bandMid;
        side += bandSide;
        if (band >= kBandsTo6400Hz) high += bandMid + bandSide;
    }
    if (mid + side == 0.0) return;  // silence says nothing of the width
    widthHops_ = std::min(widthHops_ + 1.0, kWidthHops);
    midEnergy_ += (mid - midEnergy_) / widthHops_;
    sideEnergy_ += (side - sideEnergy_) / widthHops_;
    highEnergy_ += (high - highEnergy_) / widthHops_;
    if (widthHops_ < kFirstJudgedAfter) return;
    const auto db = [](double part, double whole) {
        return 10.0 * std::log10(std::max(part, 1e-30) / std::max(whole, 1e-30));
    };
    const double width = db(sideEnergy_, midEnergy_), highs = db(highEnergy_, midEnergy_ + sideEnergy_);
    PairSound now;
    now.wide = pair_.wide ? width >= kNarrowBelowDb : width > kWideFromDb;
    now.dark = pair_.dark ? highs < kBrightFromDb : highs < kDarkBelowDb;
    if (now.wide == pair_.wide && now.dark == pair_.dark) return;
    pair_ = now;
    soundChanged_ = true;
}

HopCoupling JointRateEncoder::encode(const Sample* const* hops, bool last, EncodedFrame* frames) {
    if (soundChanged_) {
        // The pair's width or brightness changed in the hop before: the
        // channels whose profile that changes take theirs from this frame on.
        for (std::size_t c = 0; c < channels_; ++c) {
            const RateProfile& now = profileOf(kbitPerSecond_, channels_, pair_, inPair(c));
            if (&now != &channel(c).profile()) channel(c).setProfile(now);
        }
        control_.setReservoir(profileOf(kbitPerSecond_, channels_, pair_, true).reservoirFrames);
        soundChanged_ = false;
    }
    for (std::size_t c = 0; c < channels_; ++c) {
        RateChannel& ch = channel(c);
        ch.aim(hops[c], last);
        ch.gather();
        ch.weigh(errorBefore_[c]);
    }
    // Silence that the rate is not held over is coded as any hop (every
    // band comes out off), but spends and saves nothing.
    const bool counted = heldOver_ == HeldOver::everyHop || !nothingToCode();
    const double lambda = control_.lambda();
    std::size_t bits = 0;
    HopCoupling coupling = HopCoupling::leftRight;
    if (coupled()) coupling = choose(lambda, bits);
    for (std::size_t c = 0; c < channels_; ++c) {
        if (coupled() && (c == first() || c == second())) continue;
        bits_[c] = channel(c).allocate(lambda);
        bits += bits_[c];
    }
    // What the stream cannot save goes into the channels in order, each
    // taking what its silent bands hold.
    if (std::size_t extra = heldOver_ == HeldOver::everyHop ? control_.unsaved(bits) : 0) {
        for (std::size_t c = 0; c < channels_ && extra > 0; ++c) {
            const std::size_t padded = channel(c).pad(extra);
            const std::size_t added = padded - bits_[c];
            bits += added;
            extra -= std::min(extra, added);
            bits_[c] = padded;
        }
    }
    if (counted) control_.spent(bits);
    for (std::size_t c = 0; c < channels_; ++c) {
        channel(c).finish(lambda, last, frames[c]);
        errorBefore_[c] = channel(c).errors();
    }
    if (coupling == HopCoupling::midSide) {
        // Back to left and right, as decoders turn the Blocks: the next
        // hop aims at what the decoder lacks there. Errors in mid and side
        // add up in each of them, and are taken to be unrelated.
        Block& mid = channel(first()).decoded();
        Block& side = channel(second()).decoded();
        for (std::size_t i = 0; i < kBlockLength; ++i) {
            const double m = mid[i], s = side[i];
            mid[i] = m + s;
            side[i] = m - s;
        }
        for (std::size_t band = 0; band < kBandCount; ++band) {
            const double sum = errorBefore_[first()][band] + errorBefore_[second()][band];
            errorBefore_[first()][band] = errorBefore_[second()][band] = sum;
        }
    }
    return coupling;
}

bool JointRateEncoder::nothingToCode() {
    for (std::size_t c = 0; c < channels_; ++c) {
        const Block& target = channel(c).target();
        if (std::any_of(target.begin(), target.end(), [](double v) { return v != 0.0; })) return false;
    }
    return true;
}

void JointRateEncoder::encodeBatch(const Sample* const* hops, std::size_t count, EncodedFrame* frames,
                                   HopCoupling* couplings, bool last) {
    const Sample* at[kMostChannels] = {};
    for (std::size_t f = 0; f < count; ++f) {
        for (std::size_t c = 0; c < channels_; ++c) at[c] = hops[c] + f * kHop;
        couplings[f] = encode(at, last && f + 1 == count, frames + f * channels_);
    }
}

HopCoupling JointRateEncoder::choose(double lambda, std::size_t& pairBits) {
    followWidth();
    RateChannel& left = channel(first());
    RateChannel& right = channel(second());
    weights_[0] = left.weights();
    weights_[1] = right.weights();
    for (std::size_t band = 0; band < kBandCount; ++band) {
        joint_.weight[band] = weights_[0].weight[band] + weights_[1].weight[band];
        joint_.log2Weight[band] = std::log2(joint_.weight[band]);
    }
    HopCoupling coupling = choice_ == Choice::midSide || (choice_ == Choice::everyOther && odd_) ? HopCoupling::midSide
                                                                                             : HopCoupling::leftRight;
    odd_ = !odd_;
    if (choice_ == Choice::byEstimate) {
        const double apart = estimate(HopCoupling::leftRight, lambda);
        coupling = estimate(HopCoupling::midSide, lambda) <= kMidSideLean * apart ? HopCoupling::midSide
                                                                                 : HopCoupling::leftRight;
    } else if (choice_ == Choice::byCost) {
        const double apart = cost(weights_[0], weights_[1], lambda, allocatePair(lambda));
        toMidSide();
        const std::size_t midSideBits = allocatePair(lambda);
        if (cost(joint_, joint_, lambda, midSideBits) <= apart) {
            pairBits = midSideBits;
            return HopCoupling::midSide;
        }
        backToLeftRight();
        pairBits = allocatePair(lambda);
        return HopCoupling::leftRight;
    }
    if (coupling == HopCoupling::midSide) toMidSide();
    pairBits = allocatePair(lambda);
    return coupling;
}

std::size_t JointRateEncoder::allocatePair(double lambda) {
    bits_[first()] = channel(first()).allocate(lambda);
    bits_[second()] = channel(second()).allocate(lambda);
    return bits_[first()] + bits_[second()];
}

double JointRateEncoder::cost(const BandWeights& first, const BandWeights& second, double lambda, std::size_t bits) {
    const auto& a = channel(this->first()).errors();
    const auto& b = channel(this->second()).errors();
    double sum = lambda * static_cast<double>(bits);
    for (std::size_t band = 0; band < kBandCount; ++band)
        sum += first.weight[band] * a[band] + second.weight[band] * b[band];
    return sum;
}

double JointRateEncoder::estimate(HopCoupling coupling, double lambda) {
    const BandComponents& left = channel(first()).components();
    const BandComponents& right = channel(second()).components();
    double sum = 0.0;
    for (std::size_t band = 0; band < kBandCount; ++band) {
        const double count = kStoredComponents[band];
        if (coupling == HopCoupling::leftRight) {
            sum += bandCost(weights_[0].weight[band], left.energy[band], count, lambda) +
                   bandCost(weights_[1].weight[band], right.energy[band], count, lambda);
            continue;
        }
        sum += bandCost(joint_.weight[band], midBands_[band], count, lambda) +
               bandCost(joint_.weight[band], sideBands_[band], count, lambda);
    }
    return sum;
}

void JointRateEncoder::toMidSide() {
    RateChannel& left = channel(first());
    RateChannel& right = channel(second());
    leftRe_ = left.re();
    leftIm_ = left.im();
    rightRe_ = right.re();
    rightIm_ = right.im();
    for (std::size_t bin = 0; bin < kCodedBins; ++bin) {
        left.re()[bin] = 0.5 * (leftRe_[bin] + rightRe_[bin]);
        left.im()[bin] = 0.5 * (leftIm_[bin] + rightIm_[bin]);
        right.re()[bin] = 0.5 * (leftRe_[bin] - rightRe_[bin]);
        right.im()[bin] = 0.5 * (leftIm_[bin] - rightIm_[bin]);
    }
    left.gather();
    right.gather();
    left.setWeights(joint_);
    right.setWeights(joint_);
}

void JointRateEncoder::backToLeftRight() {
    RateChannel& left = channel(first());
    RateChannel& right = channel(second());
    left.re() = leftRe_;
    left.im() = leftIm_;
    right.re() = rightRe_;
    right.im() = rightIm_;
    left.gather();
    right.gather();
    left.setWeights(weights_[0]);
    right.setWeights(weights_[1]);
}

}  // namespace zarn
