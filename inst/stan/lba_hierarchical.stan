// The hierarchical LBA: every participant's free parameters on the sampling
// scale are multivariate normal around the group means mu with covariance
// Sigma = diag(tau) Omega diag(tau); the likelihood of each participant's
// trials is the package's, called through its C interface.
functions {
  // The sum of Tevrane's log-likelihoods of the participants `participant`
  // (numbers the package registered in this process), each at its column of
  // free parameters `theta` on the natural scale, on up to `threads`
  // threads, with the exact gradient (tevrane_likelihood.hpp).
  real participants_log_likelihood(int[] participant, matrix theta, int threads);
}
data {
  int<lower=1> S;                  // participants
  int<lower=1> K;                  // free parameters
  int participant[S];              // their numbers in the package's register
  int<lower=1> threads;            // threads that evaluate them
  int<lower=0, upper=2> scale[K];  // 0 identity, 1 log, 2 logit
  vector[K] mu_mean;               // prior of the group means on the sampling scale
  cov_matrix[K] mu_var;
  int<lower=1, upper=2> prior_type;  // 1 LKJ and half-normal scales; 2 pmwg's
  real<lower=0> lkj_eta;
  vector<lower=0>[K] tau_scale;
  real<lower=0> v_half;            // pmwg's Huang-Wand hyperparameters
  real<lower=0> A_half;
  int<lower=0, upper=1> centred;   // 1: the participants' values are sampled as they are
  // Centred, participant s is sampled as centre[s] + centre_cholesky[s] w:
  // an affine map fixed before sampling (its Jacobian is a constant), from
  // the participant's mode and curvature, so that NUTS sees each
  // participant's posterior near unit scale and uncorrelated.
  vector[K] centre[centred ? S : 0];
  matrix[K, K] centre_cholesky[centred ? S : 0];
}
transformed data {
  matrix[K, K] mu_var_cholesky = cholesky_decompose(mu_var);
}
parameters {
  vector[K] mu;
  vector<lower=0>[K] tau;
  cholesky_factor_corr[K] L_Omega;
  vector<lower=0>[prior_type == 2 ? K : 0] a_half;
  // Non-centred, a participant is mu + L z, which keeps the funnel between
  // the group scales and weakly informed participants out of the sampled
  // geometry; centred, the participants' values themselves (through the
  // fixed map above), which suits participants their trials inform well (a
  // non-centred z then has to move against the group scales at every step).
  matrix[K, centred ? 0 : S] z;
  matrix[K, centred ? S : 0] w;
}
transformed parameters {
  matrix[K, K] L_Sigma = diag_pre_multiply(tau, L_Omega);
  matrix[K, S] alpha;
  if (centred) {
    for (s in 1:S) alpha[, s] = centre[s] + centre_cholesky[s] * w[, s];
  } else {
    alpha = rep_matrix(mu, S) + L_Sigma * z;
  }
}
model {
  mu ~ multi_normal_cholesky(mu_mean, mu_var_cholesky);
  if (centred) {
    for (s in 1:S) target += multi_normal_cholesky_lpdf(alpha[, s] | mu, L_Sigma);
  } else {
    to_vector(z) ~ std_normal();
  }
  if (prior_type == 1) {
    tau ~ normal(0, tau_scale);
    L_Omega ~ lkj_corr_cholesky(lkj_eta);
  } else {
    // pmwg's prior is on Sigma: Sigma | a ~ inverse Wishart(v + K - 1,
    // 2 v diag(1 / a)), a_k ~ inverse gamma(1/2, 1 / A^2). Sampled as (tau,
    // L_Omega), its density takes the Jacobian of (tau, Omega) -> Sigma,
    // 2^K prod(tau)^K, and of L_Omega -> Omega, which is the LKJ(1) density
    // of the Cholesky factor up to a constant.
    a_half ~ inv_gamma(0.5, 1 / square(A_half));
    target += inv_wishart_lpdf(multiply_lower_tri_self_transpose(L_Sigma) | v_half + K - 1,
                               2 * v_half * diag_matrix(inv(a_half)));
    target += K * sum(log(tau));
    target += lkj_corr_cholesky_lpdf(L_Omega | 1);
  }
  // The participants' sampling-scale values are what is sampled, up to a
  // linear map (w or z), and the prior above is their density: the
  // likelihood is a function of them through the back-transform and needs
  // no Jacobian of its own.
  {
    matrix[K, S] theta;
    for (s in 1:S) {
      for (k in 1:K) {
        if (scale[k] == 1) theta[k, s] = exp(alpha[k, s]);
        else if (scale[k] == 2) theta[k, s] = inv_logit(alpha[k, s]);
        else theta[k, s] = alpha[k, s];
      }
    }
    target += participants_log_likelihood(participant, theta, threads);
  }
}
generated quantities {
  matrix[K, K] Sigma = multiply_lower_tri_self_transpose(L_Sigma);
}
