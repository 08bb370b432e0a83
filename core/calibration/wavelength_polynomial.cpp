#include "calibration/wavelength_polynomial.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr std::size_t Columns = HighestFitOrder + 1;

// A column whose remaining norm falls below this share of the largest is taken as dependent on
// the others: the points do not determine that power.
constexpr double RankTolerance = 1e-10;

// Least squares of a small dense system by Householder QR. Hand-written because Qt has no linear
// algebra and the system is at most five columns wide; QR instead of the normal equations keeps
// the condition number of the (scaled) Vandermonde matrix from being squared.
// `a` is rows x columns, row-major; returns false when a column is dependent on the others.
bool solveLeastSquares(std::vector<double> a, std::vector<double> b, std::size_t columns, std::vector<double> &x)
{
    const std::size_t rows = b.size();
    std::vector<double> diagonal(columns);
    double largest = 0.0;
    for (std::size_t k = 0; k < columns; ++k) {
        double norm = 0.0;
        for (std::size_t i = k; i < rows; ++i)
            norm = std::hypot(norm, a[i * columns + k]);
        largest = std::max(largest, norm);
        if (norm <= RankTolerance * largest || norm == 0.0)
            return false;
        const double alpha = a[k * columns + k] > 0 ? -norm : norm;
        // v = column k below the diagonal, minus alpha e_k; reflect the columns to the right and b.
        a[k * columns + k] -= alpha;
        double vv = 0.0;
        for (std::size_t i = k; i < rows; ++i)
            vv += a[i * columns + k] * a[i * columns + k];
        for (std::size_t j = k + 1; j < columns; ++j) {
            double dot = 0.0;
            for (std::size_t i = k; i < rows; ++i)
                dot += a[i * columns + k] * a[i * columns + j];
            const double f = 2.0 * dot / vv;
            for (std::size_t i = k; i < rows; ++i)
                a[i * columns + j] -= f * a[i * columns + k];
        }
        double dot = 0.0;
        for (std::size_t i = k; i < rows; ++i)
            dot += a[i * columns + k] * b[i];
        const double f = 2.0 * dot / vv;
        for (std::size_t i = k; i < rows; ++i)
            b[i] -= f * a[i * columns + k];
        diagonal[k] = alpha;
    }
    x.assign(columns, 0.0);
    for (std::size_t k = columns; k-- > 0;) {
        double sum = b[k];
        for (std::size_t j = k + 1; j < columns; ++j)
            sum -= a[k * columns + j] * x[j];
        x[k] = sum / diagonal[k];
    }
    return true;
}

}  // namespace

double wavelengthOfPixel(const WavelengthPolynomial &polynomial, double pixel)
{
    double value = 0.0;
    for (auto it = polynomial.rbegin(); it != polynomial.rend(); ++it)
        value = value * pixel + *it;
    return value;
}

WavelengthPolynomial asStored(const WavelengthPolynomial &polynomial)
{
    WavelengthPolynomial stored{};
    for (std::size_t i = 0; i < stored.size(); ++i)
        stored[i] = static_cast<double>(static_cast<float>(polynomial[i]));
    return stored;
}

PolynomialFit fitWavelengthPolynomial(const std::vector<double> &pixels, const std::vector<double> &wavelengths,
                                      int order)
{
    PolynomialFit fit;
    if (order < LowestFitOrder || order > HighestFitOrder) {
        fit.error = QStringLiteral("The order must be %1 to %2, not %3").arg(LowestFitOrder).arg(HighestFitOrder).arg(order);
        return fit;
    }
    const std::size_t columns = std::size_t(order) + 1;
    const std::size_t rows = std::min(pixels.size(), wavelengths.size());
    if (rows < columns) {
        fit.error = QStringLiteral("Order %1 needs at least %2 matched lines; %3 matched")
                        .arg(order)
                        .arg(columns)
                        .arg(rows);
        return fit;
    }

    // Fitted in t = (p - centre) / halfSpan, which lies in -1..1: powers of pixel numbers in the
    // thousands would span twelve orders of magnitude and leave the matrix near singular.
    const auto [low, high] = std::minmax_element(pixels.begin(), pixels.begin() + std::ptrdiff_t(rows));
    const double centre = (*low + *high) / 2;
    const double halfSpan = (*high - *low) / 2 > 0 ? (*high - *low) / 2 : 1.0;
    std::vector<double> a(rows * columns);
    std::vector<double> b(wavelengths.begin(), wavelengths.begin() + std::ptrdiff_t(rows));
    for (std::size_t i = 0; i < rows; ++i) {
        const double t = (pixels[i] - centre) / halfSpan;
        double power = 1.0;
        for (std::size_t k = 0; k < columns; ++k, power *= t)
            a[i * columns + k] = power;
    }
    std::vector<double> inT;
    if (!solveLeastSquares(std::move(a), std::move(b), columns, inT)) {
        fit.error = QStringLiteral("The matched lines lie on too few distinct pixels to fit order %1").arg(order);
        return fit;
    }

    // Back to powers of the pixel: sum_k c_k ((p - m)/s)^k expanded binomially.
    WavelengthPolynomial polynomial{};
    for (std::size_t k = 0; k < columns; ++k) {
        const double scale = inT[k] / std::pow(halfSpan, double(k));
        double binomial = 1.0;   // C(k, j)
        for (std::size_t j = 0; j <= k; ++j) {
            polynomial[j] += scale * binomial * std::pow(-centre, double(k - j));
            binomial = binomial * double(k - j) / double(j + 1);
        }
    }
    for (const double c : polynomial) {
        if (!std::isfinite(c) || std::abs(c) > double(std::numeric_limits<float>::max())) {
            fit.error = QStringLiteral("The fit of order %1 gives coefficients the record cannot hold").arg(order);
            return fit;
        }
    }
    fit.ok = true;
    fit.polynomial = polynomial;
    return fit;
}
